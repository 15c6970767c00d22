// Macros (.macro ... .endm, expanded with their arguments in place of the
// parameters) and repetitions (.rept ... .endr).
#include <algorithm>

#include "tools/sqasm/pass.h"
#include "tools/sqasm/predefined.h"

namespace {

constexpr std::int64_t max_rept = 1'000'000;

}  // namespace

// Lines from lines[i] up to the line that closes the block; i is left on
// that line.
bool Pass::collect_block(const Lines& lines, std::size_t& i, const char* open, const char* close, Lines& body) {
    int depth = 1;
    std::size_t start = i;
    for (++i; i < lines.size(); ++i) {
        const std::vector<Token>& t = lines[i].tokens;
        if (!t.empty() && t[0].kind == TokenKind::identifier) {
            if (t[0].text == open) ++depth;
            if (t[0].text == close && --depth == 0) return true;
        }
        body.push_back(lines[i]);
    }
    current = &lines[start];
    error(std::string("'") + open + "' without '" + close + "'");
    return false;
}

void Pass::define_macro(const std::vector<Token>& t, Lines body) {
    if (!calls.empty()) return error("'.macro' inside a macro");
    if (t.size() < 2 || t[1].kind != TokenKind::identifier || t[1].text[0] == '.' || t[1].text[0] == '@')
        return error("'.macro' needs a name");
    const std::string& name = t[1].text;
    if (name == "subleq" || find_predefined_value(name) || find_predefined_function(name))
        return error("'" + name + "' is a predefined name");
    Macro macro;
    macro.body = std::move(body);
    Arguments params;
    if (!split_arguments(t, 2, params)) return;
    for (const auto& p : params) {
        if (p.size() != 1 || p[0].kind != TokenKind::identifier || p[0].text[0] == '.' || p[0].text[0] == '@')
            return error("bad parameter name in macro '" + name + "'");
        if (std::find(macro.params.begin(), macro.params.end(), p[0].text) != macro.params.end())
            return error("parameter '" + p[0].text + "' repeated in macro '" + name + "'");
        macro.params.push_back(p[0].text);
    }
    if (!macros.emplace(name, std::move(macro)).second) error("redefinition of macro '" + name + "'");
}

void Pass::expand(const std::string& name, const Macro& macro, const std::vector<Token>& t, std::size_t pos) {
    for (const Call& c : calls)
        if (c.macro == name) return error("macro '" + name + "' calls itself");
    Arguments args;
    if (!split_arguments(t, pos, args)) return;
    if (args.size() != macro.params.size())
        return error("macro '" + name + "' takes " + std::to_string(macro.params.size()) + " argument" +
                     (macro.params.size() == 1 ? "" : "s") + ", got " + std::to_string(args.size()));
    check_scratch_words(name, args);
    // The caller's local labels belong to the caller's scope, and an
    // argument of several tokens keeps its meaning inside an expression
    // (a pooled "=expr" stays whole, as it only stands as an operand).
    for (auto& arg : args) {
        for (Token& token : arg)
            if (token.kind == TokenKind::identifier && token.text[0] == '@') token.text = scope + token.text;
        if (arg.size() > 1 && !is_punct(arg[0], "=")) {
            arg.insert(arg.begin(), Token{TokenKind::punct, "("});
            arg.push_back(Token{TokenKind::punct, ")"});
        }
    }
    Lines body = macro.body;
    for (SourceLine& l : body) {
        std::vector<Token> out;
        bool substituted = false;
        for (const Token& token : l.tokens) {
            auto p = token.kind == TokenKind::identifier
                         ? std::find(macro.params.begin(), macro.params.end(), token.text)
                         : macro.params.end();
            if (p == macro.params.end()) out.push_back(token);
            else out.insert(out.end(), args[p - macro.params.begin()].begin(), args[p - macro.params.begin()].end());
            substituted |= p != macro.params.end();
        }
        l.tokens = std::move(out);
        // The listing shows the line as it is assembled, in its indentation.
        if (substituted && options.listing)
            l.text = l.text.substr(0, l.text.find_first_not_of(" \t")) + render_tokens(l.tokens);
    }
    std::string saved_scope = scope;
    scope = name + "~" + std::to_string(++expansions);
    calls.push_back({name, current->file, current->line});
    run(body);
    calls.pop_back();
    scope = saved_scope;
}

void Pass::repeat(const std::vector<Token>& t, const Lines& body) {
    std::int64_t count;
    if (!single_expression(t, 1, count) || !number_expected(".rept")) return;
    if (count < 0 || count > max_rept) return error("'.rept' count out of range: " + std::to_string(count));
    // Each repetition counts as a line, so that nested repetitions of
    // empty bodies cannot run on for ever.
    for (std::int64_t k = 0; k < count && !stopped && count_expanded_line(); ++k) run(body);
}
