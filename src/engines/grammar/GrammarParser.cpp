// Grammar code to rules: one pass over the lexems with a five-state machine.
// A block of a choice may give the choice a weight: "sun {weight 3} | rain".
// Covered by tests/engines/grammar/GrammarParserTest.cpp.
#include "engines/grammar/Grammar.h"

#include <cmath>
#include <cwchar>
#include <optional>
#include <utility>

namespace scrivola
{

Grammar::Grammar (std::wstring code) : source (std::move (code)) {}

// Once the count passes maxErrorReports, further reports are dropped.
void Grammar::reportError (const std::wstring& message, std::int32_t line)
{
    if (errorCount > maxErrorReports)
        return;

    // The line is stored from 0 and shown from 1. It is widened first so that adding 1 cannot
    // overflow.
    auto errorLine = L"ERROR at line number " + std::to_wstring (static_cast<std::int64_t> (line) + 1)
                   + L": " + message + L"\n";
    // The report that passes the limit is replaced by a summary line, and stopped is set so that
    // expand returns early.
    if (++errorCount > maxErrorReports)
    {
        errorLine = L"ERROR: more than " + std::to_wstring (maxErrorReports) + L" errors; the rest are not shown\n";
        stopped = true;
    }
    errors += errorLine;
}

//==============================================================================
namespace
{

enum class ParserState
{
    ExpectRule = 0,      // before a rule name
    InBody = 1,          // after "=", reading choices
    AfterName = 2,       // after the rule name, before "="
    InHeadOperation = 3, // inside a head block
    InBodyOperation = 4  // inside a body block
};

// Builds one rule, one choice and one block at a time from the lexems it is fed. A rule reaches
// grammar.rules only at its ";", so a rule still open when the lexems end is never added.
class Parser
{
public:
    explicit Parser (Grammar& g) : grammar (g) {}

    /** Processes one lexem; false when a stopping error ends the pass. */
    bool read (const LexemPtr& lexem)
    {
        switch (state)
        {
            case ParserState::ExpectRule:      return readRuleName (lexem);
            case ParserState::AfterName:       return readAfterName (lexem);
            case ParserState::InBody:          return readBody (lexem);
            case ParserState::InHeadOperation:
            case ParserState::InBodyOperation: return readBlock (lexem);
        }
        return true;
    }

private:
    bool stop (const std::wstring& message, const Lexem& lexem)
    {
        grammar.reportError (message, lexem.line);
        return false;
    }

    static std::wstring quoted (const std::wstring& text) { return L"\"" + text + L"\""; }

    bool readRuleName (const LexemPtr& lexem)
    {
        switch (lexem->type)
        {
            case LexemType::Symbol:
                rule = std::make_shared<Rule> (lexem->text);
                rule->line = lexem->line;
                state = ParserState::AfterName;
                return true;
            case LexemType::String:
            case LexemType::Number:    return stop (L"unexpected string: " + quoted (lexem->text), *lexem);
            case LexemType::Operator:  return stop (L"unexpected operator " + lexem->text, *lexem);
            case LexemType::Delimiter: return stop (L"unexpected delimiter " + lexem->text, *lexem);
            case LexemType::Bracket:   return stop (L"unexpected bracket '" + lexem->text + L"'", *lexem);
            // Bool lexems are passed over in this state.
            case LexemType::Bool:      return true;
        }
        return true;
    }

    bool readAfterName (const LexemPtr& lexem)
    {
        switch (lexem->type)
        {
            case LexemType::Symbol:    return stop (L"unexpected symbol " + quoted (lexem->text), *lexem);
            case LexemType::String:
            case LexemType::Number:    return stop (L"unexpected string: " + quoted (lexem->text), *lexem);
            case LexemType::Delimiter: return stop (L"unexpected delimiter " + lexem->text, *lexem);
            case LexemType::Operator:
                if (lexem->text != L"=")
                    return stop (L"unexpected operator " + lexem->text, *lexem);
                // The first choice begins at "="; each "|" or ";" afterwards pushes the current
                // one.
                choice = std::make_shared<RuleChoice>();
                state = ParserState::InBody;
                return true;
            case LexemType::Bracket:
                if (lexem->text == L"{")
                    openBlock (ParserState::InHeadOperation);
                return true; // "[", "]" and a stray "}" are ignored
            case LexemType::Bool:      return true;
        }
        return true;
    }

    bool readBody (const LexemPtr& lexem)
    {
        switch (lexem->type)
        {
            case LexemType::Symbol:
            case LexemType::String:
            case LexemType::Number:
                // A shared separator goes between neighbouring items unless "+" or a body block
                // came just before. So "a b" gives a, " ", b, while "a + b" gives a, b.
                if (! joinNext && ! choice->elements.empty())
                    choice->elements.push_back (separator);
                choice->elements.push_back (std::make_shared<RuleChoiceElementLexem> (lexem));
                joinNext = false;
                return true;
            case LexemType::Operator:
                if (lexem->text == L"|")
                {
                    rule->choices.push_back (choice);
                    choice = std::make_shared<RuleChoice>();
                    // The new choice has no weight yet, so the "second weight" check starts over.
                    choiceHasWeight = false;
                    return true;
                }
                if (lexem->text == L"+")
                {
                    joinNext = true;
                    return true;
                }
                return stop (L"unexpected operator " + lexem->text, *lexem);
            // The last choice is pushed here, so "a | b;" ends with two choices.
            case LexemType::Delimiter: // always ";"
                rule->choices.push_back (choice);
                // For example, "x = sun {weight 0} | rain {weight 0};" stops here, because a draw
                // would have nothing to pick.
                if (rule->isWeighted && ! hasDrawableChoice (*rule))
                    return stop (L"the weights of rule " + quoted (rule->name) + L" add up to zero", *lexem);
                grammar.rules.emplace (rule->name, rule); // after earlier rules of the same name
                rule.reset();
                choice.reset();
                choiceHasWeight = false;
                state = ParserState::ExpectRule;
                return true;
            case LexemType::Bracket:
                if (lexem->text == L"{")
                    openBlock (ParserState::InBodyOperation);
                return true; // "[", "]" and a stray "}" are ignored
            case LexemType::Bool:      return true;
        }
        return true;
    }

    bool readBlock (const LexemPtr& lexem)
    {
        // This is checked before the type, so the lexem after "weight" is read as its number and
        // not as an operand.
        if (expectWeight)
            return readWeight (*lexem);

        switch (lexem->type)
        {
            case LexemType::Symbol:
            case LexemType::Number:    readOperand (lexem); return true;
            // A String in a block is read as a rule option or the word "weight", not as text.
            case LexemType::String:    return readOption (*lexem);
            case LexemType::Operator:  readOperator (lexem); return true;
            case LexemType::Bracket:
                if (lexem->text != L"}")
                    return stop (L"unexpected bracket '" + lexem->text + L"'", *lexem);
                closeBlock (*lexem);
                return true;
            case LexemType::Delimiter:
            // A ";" or a Bool lexem inside a block stops the pass.
            case LexemType::Bool:      return stop (L"error parsing token " + quoted (lexem->text), *lexem);
        }
        return true;
    }

    //==============================================================================
    void openBlock (ParserState blockState)
    {
        // Each block gets its own operation, so statements from one block never mix into another.
        operation = std::make_shared<RuleOperation>();
        state = blockState;
    }

    void closeBlock (const Lexem& brace)
    {
        // A statement left incomplete would otherwise carry over into the next block.
        if (firstOperand != nullptr || secondOperand != nullptr || pendingOperator != nullptr)
        {
            grammar.reportError (L"incomplete statement before '}'", brace.line);
            clearStatement();
        }

        if (state == ParserState::InHeadOperation)
        {
            rule->headOperation = operation;
            // The state goes back to before "=" so that the rule's body can follow the head.
            state = ParserState::AfterName;
        }
        else
        {
            // A block that only gives a weight is no item of the choice: the words around it stay apart.
            if (! (blockHasWeight && operation->statements.empty()))
            {
                choice->elements.push_back (std::make_shared<RuleChoiceElementOperation> (operation));
                joinNext = true; // a block adds no space after it
            }
            // The lexems after the block are read as part of the same choice again.
            state = ParserState::InBody;
        }

        blockHasWeight = false;
        operation.reset();
    }

    void readOperand (const LexemPtr& lexem)
    {
        // The operands and operator collect until a statement is complete. For "x = 3", x is
        // stored first, "=" waits, and 3 completes Assign with x and 3.
        if (firstOperand == nullptr)
        {
            firstOperand = lexem;
        }
        else if (secondOperand == nullptr)
        {
            secondOperand = lexem;

            // pendingOperator is only ever set for an entry that takes two operands, so the lookup
            // cannot return nullptr here.
            if (pendingOperator != nullptr)
                addStatement (findOperator (pendingOperator->text)->type, { firstOperand, secondOperand });
            else
                grammar.reportError (L"too many operands", lexem->line);
        }
        else
        {
            grammar.reportError (L"too many operands", lexem->line);
        }
    }

    bool readOption (const Lexem& lexem)
    {
        if (lexem.text == L"weight")
        {
            // A weight belongs to one choice, and a head block has none.
            if (state == ParserState::InHeadOperation)
                return stop (L"a weight belongs in a block of a choice, not in the rule's head", lexem);
            if (choiceHasWeight)
                return stop (L"a second weight for one choice", lexem);
            // The next lexem is taken as the number, whatever its type.
            expectWeight = true;
            return true;
        }

        // Each option replaces the rule's function, so the last one written wins. The new function
        // refers to the same rule.
        if (lexem.text == L"permutate")
            rule->choiceFunction = std::make_shared<PermutationChoiceFunction> (rule.get());
        else if (lexem.text == L"random")
            rule->choiceFunction = std::make_shared<RandomChoiceFunction> (rule.get());
        else if (lexem.text == L"order")
            rule->choiceFunction = std::make_shared<OrderChoiceFunction> (rule.get());
        else
            return stop (L"unknown rule option " + quoted (lexem.text), lexem);

        return true;
    }

    /** The number after "weight": digits with at most one decimal point, 0 to maxChoiceWeight. */
    bool readWeight (const Lexem& lexem)
    {
        // The flag is cleared first, so reading goes back to normal after this lexem even when it
        // is rejected.
        expectWeight = false;

        if (lexem.type == LexemType::Bracket && lexem.text == L"}")
            return stop (L"weight without a number before '}'", lexem);
        // A weight written with a leading minus comes as an Operator lexem, not as a number.
        if (lexem.type == LexemType::Operator && lexem.text.front() == L'-')
            return stop (L"a weight cannot be negative", lexem);

        const auto value = weightValue (lexem);
        if (! value)
            return stop (L"weight must be a number, not " + quoted (lexem.text), lexem);
        // For example, 2000000 is rejected, while 1000000 is accepted.
        if (*value > maxChoiceWeight)
            return stop (L"weight must be at most " + std::to_wstring (static_cast<long> (maxChoiceWeight)), lexem);

        choice->weight = *value;
        choiceHasWeight = true;
        blockHasWeight = true;
        // From now on both random and permutate draws for this rule go through the weighted draw.
        rule->isWeighted = true;
        return true;
    }

    static std::optional<double> weightValue (const Lexem& lexem)
    {
        if (lexem.type != LexemType::Number && lexem.type != LexemType::String)
            return {};

        // Only digits and at most one point are allowed. "2.5" and ".5" pass; ".", "1e3", "1.2.3"
        // and "-1" fail.
        int digits = 0, points = 0;
        for (const auto c : lexem.text)
        {
            if (c == L'.')
                ++points;
            else if (c >= L'0' && c <= L'9')
                ++digits;
            else
                return {};
        }

        if (digits == 0 || points > 1)
            return {};

        const auto value = std::wcstod (lexem.text.c_str(), nullptr);
        // A string of hundreds of digits converts to infinity and is rejected here as not being a
        // number.
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
    }

    // A rule is drawable when at least one of its choices has a weight above zero.
    static bool hasDrawableChoice (const Rule& rule)
    {
        for (const auto& c : rule.choices)
            if (c->weight > 0)
                return true;
        return false;
    }

    void readOperator (const LexemPtr& lexem)
    {
        const auto* entry = findOperator (lexem->text);

        // A two-operand operator waits for its second operand, as in "x += 2".
        if (entry != nullptr && entry->operandCount == 2)
        {
            pendingOperator = lexem; // replaces an earlier one
        }
        else if (entry != nullptr)
        {
            // "++" or "--" completes a statement of the one operand before it.
            if (firstOperand == nullptr || secondOperand != nullptr)
            {
                // For example, "x y ++" and a bare "++" are reported here, and the statement is
                // cleared.
                grammar.reportError (L"wrong number of operands for " + lexem->text, lexem->line);
                clearStatement();
            }
            else
            {
                addStatement (entry->type, { firstOperand });
            }
        }
        else
        {
            // An operator outside the table, such as "|" inside a block, is reported and the pass
            // goes on, keeping any operands already read.
            grammar.reportError (L"unknown operator " + quoted (lexem->text), lexem->line);
        }
    }

    void addStatement (OperatorType type, std::vector<LexemPtr> operands)
    {
        auto statement = std::make_shared<RuleOperationStatement>();
        statement->operands = std::move (operands);
        statement->operatorType = type;
        operation->statements.push_back (statement);
        // Clearing here lets the next operand start a new statement.
        clearStatement();
    }

    void clearStatement()
    {
        firstOperand.reset();
        secondOperand.reset();
        pendingOperator.reset();
    }

    Grammar& grammar;
    ParserState state = ParserState::ExpectRule;

    std::shared_ptr<Rule> rule;
    std::shared_ptr<RuleChoice> choice;
    std::shared_ptr<RuleOperation> operation;

    // The statement under construction inside a block.
    LexemPtr firstOperand, secondOperand, pendingOperator;

    // This is set by "+" and after a body block, and cleared by the next text item.
    bool joinNext = false; // the next item follows without a separator

    bool expectWeight = false;    // "weight" was read: its number comes next
    bool choiceHasWeight = false; // the current choice has its weight
    bool blockHasWeight = false;  // the current block gave one

    // All separators of one grammar share this lexem; it never changes.
    const std::shared_ptr<RuleChoiceElement> separator
        = std::make_shared<RuleChoiceElementLexem> (std::make_shared<const Lexem> (Lexem { L" ", LexemType::String, -1 }));
};

} // namespace

void Grammar::parse()
{
    errorCount = 0;
    errors.clear();
    // The cache behind rulesNamed is keyed by string addresses, so entries from an earlier parse
    // must not carry over.
    rulesByNameAddress.clear();

    Parser parser (*this);
    bool passEnded = false;

    // After a stopping error the rest of the lexems are not read.
    forEachLexem (source, [&] (const LexemPtr& lexem)
    {
        // Once read returns false, the short-circuit keeps read from being called again, and later
        // lexems are passed over.
        passEnded = passEnded || ! parser.read (lexem);
    });

    // A rule without its ";" at the end of the code is dropped.

    rememberingChoiceFunctions.clear();
    // The functions are collected only after the whole pass, because an option can replace a
    // rule's function at any point while parsing. restart() resets only the functions in this
    // list.
    for (const auto& [name, rule] : rules)
        if (rule->choiceFunction->remembers())
            rememberingChoiceFunctions.push_back (rule->choiceFunction.get());

    // The error state after parsing is recorded so that restart() can drop errors from generation
    // and keep those from parsing.
    parseErrorCount = errorCount;
    parseErrorsLength = errors.size();
}

} // namespace scrivola
