// The errors and warnings of one compilation, each tied to a place in the
// user's source: "file:line:col: error: message". The parser and the lexer
// record a mistake and go on, so that one run reports every independent
// mistake; after max_errors errors the rest are dropped.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A place in the user's source (after mapping back through cpp's markers).
struct SourcePos {
    std::string file;
    int line = 0;
    int column = 0;
};

// A mistake that ends what was being parsed (the caller records it and
// recovers): "file:line:col: error: message".
struct CompileError : std::runtime_error {
    SourcePos pos;
    CompileError(SourcePos where, const std::string& message) : std::runtime_error(message), pos(std::move(where)) {}
};

struct CDiagnostic {
    SourcePos pos;
    bool is_error = true;
    std::string message;
};

class CDiagnostics {
public:
    static constexpr int max_errors = 20;

    void error(const SourcePos& pos, const std::string& message);
    void warning(const SourcePos& pos, const std::string& message);
    int errors() const { return errors_; }
    // More errors came than are kept: the compilation should stop.
    bool full() const { return errors_ > max_errors; }

    std::size_t size() const { return all_.size(); }
    // Puts the messages from index start on (one translation unit's) into
    // source order: by file, in the order given (where the unit's text
    // first reaches each), then by line and column. They are made in the
    // order of the work, which differs: the lexer's come before the
    // parser's, and some warnings are only known at a function's end.
    void sort_from(std::size_t start, const std::vector<std::string>& file_order);

    // One line each; warnings at places under quiet_prefix (the C
    // library's own files) left out; "too many errors" last when full.
    std::string text(const std::string& quiet_prefix) const;

private:
    std::vector<CDiagnostic> all_;
    int errors_ = 0;
};

std::string format_diagnostic(const CDiagnostic& d);
