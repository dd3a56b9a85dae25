// Script text becomes objects here. The scanner keeps every token on the operand stack until
// the "}" that folds it into a procedure, and the whole text becomes one procedure at its end;
// each token's source position rides in the parallel position stack for the debug data.

#include <cstdlib>
#include <cstring>

#include "script/descrambler.h"
#include "script/interpreter.h"
#include "script/operators.h"

namespace qorse {

namespace {

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDelimiter(unsigned char c) {
    switch (c) {
        case '[': case ']': case '{': case '}': case '"': case '\r': case '\n': case '\t':
        case ';': case '%': case ' ': case 0:
            return true;
        default:
            return false;
    }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The decimal forms that "%f" and "%d" read, without the platform's extras (hexadecimal,
// "inf", "nan"), so that every computer reads the same number from the same text.
// Returns the bytes used, 0 when nothing is readable.
size_t ReadReal(const char* s, size_t n, float* out) {
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && IsDigit(static_cast<unsigned char>(s[j]))) {
            while (j < n && IsDigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        }
    }
    std::string text(s, i);
    *out = std::strtof(text.c_str(), nullptr);
    return i;
}

size_t ReadInteger(const char* s, size_t n, int32_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t start = i;
    uint32_t v = 0;
    while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) v = v * 10u + static_cast<uint32_t>(s[i++] - '0');
    if (i == start) return 0;
    *out = static_cast<int32_t>(negative ? 0u - v : v);
    return i;
}

}  // namespace

size_t ScanReal(const char* s, size_t n, float* out) { return ReadReal(s, n, out); }
size_t ScanInteger(const char* s, size_t n, int32_t* out) { return ReadInteger(s, n, out); }

ScriptObject Interpreter::MakeString(char* text) {
    char* w = text;
    for (char* r = text; *r;) {
        if (*r != '\\') {
            *w++ = *r++;
            continue;
        }
        char c = r[1];
        if (c == 0) {  // a lone backslash at the very end stays as it is
            *w++ = *r++;
            continue;
        }
        r += 2;
        switch (c) {
            case 'n': *w++ = '\n'; break;
            case 'r': *w++ = '\r'; break;
            case 't': *w++ = '\t'; break;
            case '\\': *w++ = '\\'; break;
            case '\n':
            case '\r':
                if (*r == '\n' || *r == '\r') ++r;  // a line continuation
                break;
            default: *w++ = c; break;
        }
    }
    *w = 0;
    return NewStringFrom(std::string_view(text, static_cast<size_t>(w - text)));
}

bool Interpreter::CloseProcAtScan() {
    int n = FindMark(kMarkProcOpen);
    if (n < 0) {
        RaiseCode(kErrMarkNotFound);
        return false;
    }
    ScriptObject proc = NewArray(n, false);
    ArrayRec* a = GetArray(proc);
    if (!a) return false;
    for (int i = 0; i < n; ++i) a->elems[static_cast<size_t>(i)] = stack_[top_ + n - 1 - i];
    if (debug_file) WriteDebugGroup(top_, n, a->serial);
    top_ += n + 1;
    Push(proc);
    return true;
}

ScriptObject Interpreter::Scan(char* text) {
    Push(kNullObject);
    if (top_ == kOperandStackSize) return kNullObject;  // not even the base marker fitted
    const int base = top_;  // absolute slot of the base marker; the stack grows downward
    if (debug_file) WriteDebugRecordFile(current_file ? current_file : "");

    // Ends the scan; a code of 0 for failures already reported where they happened.
    auto fail = [&](int code) {
        SetError(code);
        handled = false;  // a report of an earlier text may have left it set
        return kNullObject;
    };
    // Pushes a token and records where it started.
    auto push_token = [&](ScriptObject o, int32_t line, int32_t column) {
        int before = top_;
        Push(o);
        if (top_ != before) positions_[top_] = SourcePos{line, column};
    };
    // The base marker is gone when a close reached below it or it was popped.
    auto base_intact = [&] { return top_ <= base && stack_[base].tag == kNull; };

    scan_line = 1;
    scan_column = 1;
    size_t consumed = 0;  // bytes of the previous token
    char* p = text;
    for (;;) {
        if (stop_flag) {
            if (top_ == base) ++top_;  // nothing scanned yet: take the base marker back
            return kNullObject;
        }
        scan_column += static_cast<int32_t>(consumed);
        consumed = 0;
        while (*p && IsSpace(static_cast<unsigned char>(*p))) {
            switch (*p) {
                case '\n': ++scan_line; scan_column = 1; break;
                case '\t': scan_column = scan_column - (scan_column % tab_width) + tab_width + 1; break;
                case ' ': ++scan_column; break;
                default: break;
            }
            ++p;
        }
        if (!*p) break;

        const int32_t line = scan_line, column = scan_column;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            char* start = p + 1;
            char* q = start;
            int32_t line_after = line;
            char* last_lf = nullptr;
            while (*q && *q != '"') {
                if (*q == '\\' && q[1]) {
                    if (q[1] == '\n') { ++line_after; last_lf = q + 1; }
                    q += 2;
                    continue;
                }
                if (*q == '\n') { ++line_after; last_lf = q; }
                ++q;
            }
            const bool closed = *q == '"';
            if (closed) *q = 0;
            ScriptObject s = MakeString(start);
            if (s.is_null()) return fail(kErrNone);
            scan_line = line_after;
            if (last_lf) {
                scan_column = 1;
                consumed = static_cast<size_t>(q - last_lf) - 1 + (closed ? 1 : 0);
            } else {
                consumed = static_cast<size_t>(q - p) + (closed ? 1 : 0);
            }
            if (!closed) {
                if (current_file)
                    RaiseErrorF("unterminated quote: %s - line %d column %d\r\n", current_file, line, column);
                else
                    RaiseErrorF("unterminated quote: line %d column %d\r\n", line, column);
                push_token(s, line, column);
                p = q;
                break;
            }
            push_token(s, line, column);
            p = q + 1;
            continue;
        }
        if (c == '%' && !percent_comments) {
            ++p;
            consumed = 1;
            continue;
        }
        if (c == '%' || c == ';') {
            while (*p && *p != '\r' && *p != '\n') ++p;
            continue;
        }
        if (c == '*') {
            char buf[kMessageSize];
            std::snprintf(buf, sizeof buf, "%s line %d column %d", current_file ? current_file : "",
                          line, column);
            ScriptObject s = NewStringFrom(buf);
            if (s.is_null()) return fail(kErrNone);
            push_token(s, line, column);
            ++p;
            consumed = 1;
            continue;
        }
        if (c == '[' || c == ']' || c == '{') {
            push_token(MakeMark(c == '[' ? kMarkArrayOpen : c == ']' ? kMarkArrayClose : kMarkProcOpen),
                       line, column);
            ++p;
            consumed = 1;
            continue;
        }
        if (c == '}') {
            if (CloseProcAtScan()) positions_[top_] = SourcePos{line, column};
            ++p;
            consumed = 1;
            continue;
        }

        // A word.
        size_t n = 0;
        while (!IsDelimiter(static_cast<unsigned char>(p[n]))) ++n;
        std::string_view word(p, n);
        if (word.find('.') != std::string_view::npos) {
            float f;
            size_t used = ReadReal(p, n, &f);
            if (!used) return fail(kErrSyntax);
            push_token(MakeReal(f), line, column);
            p += used;
            consumed = used;
            continue;
        }
        if (c == '+' || c == '-' || IsDigit(c)) {
            int32_t v;
            size_t used = ReadInteger(p, n, &v);
            if (!used) return fail(kErrSyntax);
            push_token(MakeInt(v), line, column);
            p += used;
            consumed = used;
            continue;
        }
        if (word == "<<" || word == ">>") {
            push_token(MakeMark(word[0] == '<' ? kMarkDictOpen : kMarkDictClose), line, column);
        } else if (c == '/') {
            int32_t id = Intern(word.substr(1));
            if (id < 0) return fail(InternError(id));
            push_token(ScriptObject{kName | kLiteralBit, static_cast<uint32_t>(id)}, line, column);
        } else {
            int32_t id = Intern(word);
            if (id < 0) return fail(InternError(id));
            push_token(ScriptObject{kName, static_cast<uint32_t>(id)}, line, column);
        }
        p += n;
        consumed = n;
    }

    if (!base_intact()) return fail(kErrStackUnderflow);
    // A file's procedure that never closes would become the file's whole procedure and run
    // nothing of what came before it, without a word: the file fails to scan instead, at the
    // first "{" left open. Other texts (a console line, `-e` of the runner) keep the plain
    // end-of-text close.
    if (current_file) {
        for (int slot = base - 1; slot >= top_; --slot) {
            if (stack_[slot].tag != kMarkProcOpen) continue;
            scan_line = positions_[slot].line;
            scan_column = positions_[slot].column;
            return fail(kErrSyntax);
        }
    }
    stack_[base] = MakeMark(kMarkProcOpen);
    scan_column += static_cast<int32_t>(consumed);
    if (!CloseProcAtScan()) return fail(kErrNone);
    positions_[top_] = SourcePos{scan_line, scan_column};
    return stack_[top_];
}

bool Interpreter::ExecuteText(std::string_view text) {
    // The scanner writes into its text; scan a copy so that the caller's stays as it was.
    std::string copy(text);
    ScriptObject proc = Scan(copy.data());
    if (stop_flag && proc.is_null()) return false;  // after `quit` no more text runs
    if (error_code || proc.is_null()) {
        if (error_code && !handled) ReportError();
        error_code = 0;
        handled = false;
        if (current_file)
            RaiseErrorF("scan failed: %s: line %d column %d\r\n", current_file, scan_line, scan_column);
        else
            RaiseErrorF("scan failed: line %d column %d\r\n", scan_line, scan_column);
        return false;
    }
    ScriptObject p = Pop();
    Execute(p);
    ReleaseProc(p);
    return true;
}

Interpreter::FileRun Interpreter::RunFile(const char* name) {
    const std::string file_name = name ? name : "";
    bool opened_debug = false;
    if (debug_mode && !debug_file) {
        debug_file = std::fopen(debug_data_path.c_str(), "ab");
        opened_debug = debug_file != nullptr;
    }
    std::string text;
    FileRun outcome = FileRun::kRan;
    if (!load_file || !load_file(file_name.c_str(), &text)) {
        RaiseErrorF("%s run - file not found", file_name.c_str());
        outcome = FileRun::kNotFound;
    } else {
        if (script_checksum_on)
            for (char ch : text) script_checksum = WrapAdd(script_checksum, static_cast<signed char>(ch));
        Descrambler d;
        d.Unscramble(reinterpret_cast<unsigned char*>(text.data()), text.size());
        // A zero byte ends the text, as it did for the loader's terminated buffer.
        text.resize(std::strlen(text.c_str()));
        current_file = file_name.c_str();
        if (!ExecuteText(text) && !stop_flag) outcome = FileRun::kNotScanned;
        current_file = nullptr;
        exit_flag = stop_flag;
    }
    if (opened_debug) {
        std::fclose(debug_file);
        debug_file = nullptr;
    }
    return outcome;
}

// ---------------------------------------------------------------- operators

void op_run(Interpreter& in) {
    ScriptObject s;
    if (!PopString(in, &s)) return;
    std::string name(in.StringText(s));
    in.RunFile(name.c_str());
}

void op_getpercentcomment(Interpreter& in) { in.PushBool(in.percent_comments != 0); }

void op_setpercentcomment(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    in.percent_comments = v;
}

void op_sourcetabwidth(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    in.tab_width = v < 1 ? 1 : v;
}

}  // namespace qorse
