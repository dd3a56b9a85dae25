// Writes the demo's tile set.
//
//   tilewrite TEXT PICTURE   the tile-set text as TEXT and its texture as PICTURE (an IFF
//                            picture); the text names the picture by its file name, which
//                            the game looks for beside the text
//   tilewrite --submaps TYPES HEIGHTS
//                            the location view's submap pictures of that tile set
//
// Exit status: 0 done, 1 an error, 2 wrong usage.

#include <cstdio>
#include <string>
#include <utility>

#include "picwrite.h"
#include "tilewrite.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--submaps") {
        for (auto [path, image] : {std::pair{argv[2], qorse::tilewrite::SubmapTypes()},
                                   std::pair{argv[3], qorse::tilewrite::SubmapHeights()}}) {
            if (!qorse::picwrite::WriteFile(path, qorse::picwrite::EncodeLBM(image))) {
                std::fprintf(stderr, "tilewrite: cannot write %s\n", path);
                return 1;
            }
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: tilewrite TEXT PICTURE | tilewrite --submaps TYPES HEIGHTS\n");
        return 2;
    }
    const std::string text_path = argv[1], picture_path = argv[2];
    const size_t slash = picture_path.find_last_of("/\\");
    const std::string picture_name = slash == std::string::npos ? picture_path : picture_path.substr(slash + 1);
    const std::string text = qorse::tilewrite::TileSetText(picture_name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (!qorse::picwrite::WriteFile(text_path, {bytes, text.size()})) {
        std::fprintf(stderr, "tilewrite: cannot write %s\n", text_path.c_str());
        return 1;
    }
    if (!qorse::picwrite::WriteFile(picture_path, qorse::picwrite::EncodeLBM(qorse::tilewrite::Texture()))) {
        std::fprintf(stderr, "tilewrite: cannot write %s\n", picture_path.c_str());
        return 1;
    }
    return 0;
}
