// Writes the names of the game's operators that the script engine does not register itself,
// one quoted name a line, for the script runner to compile in (see gsrun.cpp).
//
//   opnames OUTPUT

#include <cstdio>
#include <set>
#include <string>

#include "qorse/game_operator_table.h"
#include "script/game_operators.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: opnames OUTPUT\n");
        return 2;
    }
    std::set<std::string> own;
    for (const qorse::OperatorEntry& e : qorse::ScriptEngineGameOperators()) own.insert(e.name);
    std::set<std::string> names;
    for (const qorse::OperatorEntry& e : qorse::GameOperatorTable())
        if (!own.count(e.name)) names.insert(e.name);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    for (const std::string& n : names) std::fprintf(out, "\"%s\",\n", n.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
