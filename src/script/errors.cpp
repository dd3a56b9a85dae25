// Reporting script errors: a failure is reported where it happens and execution goes on with
// the next element. A report fills the error record and runs the script's error procedure,
// or appends a line to the error log (and, in debug mode, asks the developer what to do).

#include <cstring>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "script/interpreter.h"
#include "script/operators.h"

namespace qorse {

namespace {

// Indexed by error code, so the order is fixed: 17 is "Name Not Found", 19 "Unknown Operand Type".
// Entry 0 also serves codes out of range.
constexpr const char* kErrorTexts[] = {
    "Unknown Error",
    "File Open Error",
    "Insufficient Memory",
    "Operand Stack Overflow",
    "Dictionary Stack Overflow",
    "Execution Stack Overflow",
    "Operand Stack Underflow",
    "Dictionary Stack Underflow",
    "Execution Stack Underflow",
    "Syntax Error",
    "Key Failure",
    "Mark Not Found",
    "Odd # of Operands",
    "Dictionary Full",
    "Invalid Operand Type",
    "Subscript Out of Range",
    "Unknown Error",
    "Name Not Found",
    "Invalid Operand",
    "Unknown Operand Type",
    "File Error",
    "Maximum Files Exceeded",
    "Quit",
};

// The size must be at least 1, as one byte is kept for the end: "abcdef" into 4 bytes leaves "abc"
// and a zero.
void CopyCut(char* dest, size_t size, std::string_view text) {
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

// An empty path names no file: the line is dropped without asking the system (drivers that
// want no log, such as the fuzzer, set it so).
bool AppendLine(const std::string& path, std::string_view text) {
    return !path.empty() && platform::AppendToFile(path, text);
}

// The attribute has the compiler check the arguments against the format string; it needs this
// separate declaration.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buf[kMessageSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

}  // namespace

const char* ErrorText(int code) {
    if (code < 1 || code > kErrQuit) return kErrorTexts[0];
    return kErrorTexts[code];
}

// The code is set only while the report runs. Clearing it afterwards lets the procedure loop go on
// with its next element and keeps it from reporting the same error again.
void Interpreter::RaiseCode(int code) {
    error_code = code;
    ReportError();
    error_code = 0;
    handled = false;
}

void Interpreter::ReportError() {
    // Quitting travels as an error code but is no failure: it is marked handled without being
    // counted, described or passed to the error procedure.
    if (error_code == kErrQuit) {
        handled = true;
        return;
    }
    ++error_count;
    std::string message = ErrorText(error_code);
    // Whoever raises this code sets undefined_object first, as ExecuteName does; the text then
    // reads "Name Not Found : foo".
    if (error_code == kErrNameNotFound) message += " : " + ObjectText(undefined_object, false);
    if (message.size() >= kMessageSize) message.resize(kMessageSize - 1);
    RaiseError(message);
}

void Interpreter::RaiseErrorF(const char* format, ...) {
    char buf[kMessageSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    RaiseError(buf);
}

// Every report ends up here, coded or free text. Texts that come in directly, from RaiseErrorF or
// erroroutput, raise errors_raised but not error_count, which ReportError counts.
void Interpreter::RaiseError(std::string_view text) {
    SpendBudget();
    ++errors_raised;
    // Cleared first, so that an error whose position is not found does not show the place of an
    // earlier one.
    error_source_file[0] = 0;
    error_line = 0;
    error_column = 0;
    if (debug_mode) {
        // Searches from the innermost call outwards and stops at the first procedure with a known
        // position. The depth can exceed the number of records kept, hence the minimum.
        for (int level = std::min(depth, kCallRecords) - 1; level >= 0; --level) {
            ScriptObject rec = call_records[static_cast<size_t>(level)];
            ArrayRec* a = rec.tag == kArray ? GetArray(rec) : nullptr;
            if (!a) continue;
            std::string file;
            int32_t line = 0, column = 0;
            // A procedure recorded at level n runs at depth n + 1 and stores its element index
            // there, so the record at level 0 goes with element_index[1].
            if (FindDebugPosition(*a, element_index[static_cast<size_t>(level) + 1], &file, &line,
                                  &column)) {
                CopyCut(error_source_file.data(), error_source_file.size(), file);
                error_line = line;
                error_column = column;
                break;
            }
        }
    }
    // Taken before the error procedure runs, because its own elements overwrite current_object.
    error_operator = current_object;
    error_depth = depth;
    CopyCut(error_description.data(), error_description.size(), text);
    // Must be set before the error procedure runs: error_code may still be set then, and the
    // procedure loop would report the same error again after the procedure's first calls.
    handled = true;

    if (!error_proc.is_null()) {
        // An error inside the error procedure goes to the default handler.
        ScriptObject proc = error_proc;
        const ScriptObject interrupted = current_object;
        // While the procedure runs, geterrorproc gives null. Null afterwards is read as unchanged,
        // so the old procedure comes back even if seterrorproc refused an operand meanwhile.
        error_proc = kNullObject;
        Execute(proc);
        if (error_proc.is_null()) error_proc = proc;  // unless the procedure installed another
        // The operator that raised the error goes on; its next report must name it again.
        current_object = interrupted;
        return;
    }
    DefaultErrorHandler();
}

void Interpreter::DefaultErrorHandler() {
    if (error_log_path.empty() && !debug_mode) return;  // the line would go nowhere
    std::string op = ObjectText(error_operator, false);
    std::string line;
    if (error_source_file[0] || error_line || error_column)
        line = Format("%s(line %d, column %d) : %s : %s", error_source_file.data(), error_line,
                      error_column, op.c_str(), error_description.data());
    else
        line = Format("%s : %s", op.c_str(), error_description.data());
    AppendLine(error_log_path, line + "\r\n");
    if (!debug_mode) return;

    // With no message hook the answer counts as Ignore, so the first error that gets here turns
    // debug mode off.
    int answer = show_message ? show_message(line, "Script Error!", kMbAbortRetryIgnore) : kIdIgnore;
    if (answer == kIdAbort) {
        // The dump has to come before debug_mode is cleared, because FindDebugPosition finds
        // nothing outside debug mode.
        DumpCallStack(error_log_path.c_str());
        debug_mode = false;
        stop_flag = 1;
        exit_flag = 1;
        if (post_quit) post_quit();
    } else if (answer == kIdIgnore) {
        // Later errors are then logged without asking and without positions. Retry changes
        // nothing, so the next error asks again.
        debug_mode = false;
    }
}

// Lists the procedures innermost first. Each line goes to the debug output at once, but the log
// gets the whole dump in a single append at the end.
void Interpreter::DumpCallStack(const char* log_path) {
    std::string out;
    auto emit = [&](const std::string& s) {
        out += s;
        platform::DebugOutput(s);
    };
    emit("-- last error call stack --\r\n");
    for (int level = std::min(depth, kCallRecords) - 1; level >= 0; --level) {
        ScriptObject rec = call_records[static_cast<size_t>(level)];
        // Operators have call records too and are passed over; a procedure without a known
        // position still gets a line, such as "2. ?".
        if (rec.type() != kArray) continue;
        std::string file;
        int32_t line = 0, column = 0;
        ArrayRec* a = GetArray(rec);
        if (a && FindDebugPosition(*a, element_index[static_cast<size_t>(level) + 1], &file,
                                   &line, &column))
            emit(Format("%d. %s, Line %d,Column %d\r\n", level, file.c_str(), line, column));
        else
            emit(Format("%d. ?\r\n", level));
    }
    emit("---------------------------\r\n");
    AppendLine(log_path, out);
}

// Arrays and dictionaries are shown only as an outline, so the text stays short and nesting cannot
// recurse. With `detailed`, names add their id and operators a suffix.
std::string Interpreter::ObjectText(ScriptObject o, bool detailed) {
    char buf[kMessageSize];
    switch (o.type()) {
        case kNull: return "null";
        case kInteger: std::snprintf(buf, sizeof buf, "%d", o.as_int()); break;
        // The low 8 bits are the fraction: a raw value of 384 prints as 1.5.
        case kFixed: std::snprintf(buf, sizeof buf, "%g", o.as_int() / 256.0); break;
        case kReal: std::snprintf(buf, sizeof buf, "%g", static_cast<double>(o.as_real())); break;
        case kName: {
            const char* text = ValidName(o.value) ? NameText(o.as_int()).data() : "";
            const char* slash = o.literal() ? "/" : "";
            if (detailed)
                std::snprintf(buf, sizeof buf, "%s%s (id=%u)", slash, text, o.value);
            else
                std::snprintf(buf, sizeof buf, "%s%s", slash, text);
            break;
        }
        case kArray: return o.literal() ? "[ ... ]" : "{ ... }";
        case kDict: return "<< ... >>";
        case kString: {
            std::string s = "\"";
            s += StringText(o);
            s += "\"";
            // The cut comes after the quotes are added, so a long string loses its closing quote.
            if (s.size() >= kMessageSize) s.resize(kMessageSize - 1);
            return s;
        }
        case kOperator: {
            const char* name = "???";
            DictRec* sys = SystemDict();
            for (int32_t i = 0; i < sys->capacity; ++i) {
                const DictEntry& e = sys->entries[static_cast<size_t>(i)];
                if (e.value.type() == kOperator && e.value.value == o.value &&
                    e.key.type() == kName) {
                    name = NameText(e.key.as_int()).data();
                    break;
                }
            }
            std::snprintf(buf, sizeof buf, "%s%s", name, detailed ? "(operator)" : "");
            break;
        }
        case kMarkArrayOpen: return "[";
        case kMarkArrayClose: return "]";
        case kMarkProcOpen: return "{";
        case kMarkProcClose: return "}";
        case kMarkDictOpen: return "<<";
        case kMarkDictClose: return ">>";
        default: return "?";
    }
    return buf;
}

// A path of kPathSize bytes or more is refused and the old one stays. An empty path is accepted
// and switches the log off.
bool Interpreter::SetErrorLogPath(std::string_view path) {
    if (path.size() >= kPathSize) return false;
    error_log_path.assign(path);
    return true;
}

bool Interpreter::SetOutputPath(std::string_view path) {
    if (path.size() >= kPathSize) return false;
    output_path.assign(path);
    return true;
}

void Interpreter::WriteOutput(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    AppendLine(output_path, line);
}

// ---------------------------------------------------------------- operators

void op_seterrorproc(Interpreter& in) {
    ScriptObject p = in.Pop();
    if (!p.is_proc()) {
        // Cleared before the report, so that this error goes to the default handler and not to the
        // procedure installed until now.
        in.error_proc = kNullObject;
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    in.error_proc = p;
}

void op_geterrorproc(Interpreter& in) { in.Push(in.error_proc); }
void op_errorsourcefile(Interpreter& in) { in.Push(in.error_source_view); }
void op_errorline(Interpreter& in) { in.PushInt(in.error_line); }
void op_errorcolumn(Interpreter& in) { in.PushInt(in.error_column); }
void op_errordescription(Interpreter& in) { in.Push(in.error_description_view); }
void op_erroroperator(Interpreter& in) { in.Push(in.error_operator); }

void op_erroroutput(Interpreter& in) {
    ScriptObject s;
    if (!PopString(in, &s)) return;
    in.RaiseError(std::string(in.StringText(s)));
}

void op_debug(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    in.SetDebugMode(v != 0);
}

}  // namespace qorse
