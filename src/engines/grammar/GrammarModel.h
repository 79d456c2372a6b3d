// The parsed form of grammar code: rules with their choices, the strategies
// that pick a choice, and the operations of head and body blocks.
// Covered by tests/engines/grammar/GrammarParserTest.cpp and GrammarExpansionTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/grammar/Scanner.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

//==============================================================================
// Operations

enum class OperatorType : std::int32_t
{
    Equal = 0,          // "=="
    NotEqual = 1,       // "~="
    Less = 2,           // "<"
    Greater = 3,        // ">"
    LessEqual = 4,      // "<="
    GreaterEqual = 5,   // ">="
    Increment = 6,      // "++"
    Decrement = 7,      // "--"
    Assign = 8,         // "="
    AddAssign = 9,      // "+="
    SubtractAssign = 10, // "-="
    MultiplyAssign = 11, // "*="
    DivideAssign = 12,  // "/="
    Unknown = 13        // any other text
};

struct OperatorEntry
{
    const wchar_t* text;
    OperatorType type;
    int operandCount;
};

/** The operators of block statements, in the order they are searched. */
extern const OperatorEntry operatorTable[13];

/** The table entry for an operator text, or nullptr when there is none. */
const OperatorEntry* findOperator (const std::wstring& text);

/** One statement of a block: one or two operands (Symbol or Number lexems) and an operator. */
struct RuleOperationStatement
{
    std::vector<LexemPtr> operands;
    OperatorType operatorType = OperatorType::Unknown;
};

/** The statements of one head or body block, in written order. */
struct RuleOperation
{
    std::vector<std::shared_ptr<RuleOperationStatement>> statements;
};

//==============================================================================
// Choices

/** One item of a choice: a lexem (text, number, name or separator) or a body block. */
class RuleChoiceElement
{
public:
    virtual ~RuleChoiceElement() = default;

    /** The lexem of a text item, or null for a block. */
    virtual LexemPtr getLexem() const = 0;

    /** The operation of a body block, or null for a text item. */
    virtual std::shared_ptr<RuleOperation> getOperation() const = 0;
};

class RuleChoiceElementLexem : public RuleChoiceElement
{
public:
    explicit RuleChoiceElementLexem (LexemPtr l) : lexem (std::move (l)) {}

    LexemPtr getLexem() const override { return lexem; }
    std::shared_ptr<RuleOperation> getOperation() const override { return {}; }

private:
    LexemPtr lexem;
};

class RuleChoiceElementOperation : public RuleChoiceElement
{
public:
    explicit RuleChoiceElementOperation (std::shared_ptr<RuleOperation> o) : operation (std::move (o)) {}

    LexemPtr getLexem() const override { return {}; }
    std::shared_ptr<RuleOperation> getOperation() const override { return operation; }

private:
    std::shared_ptr<RuleOperation> operation;
};

/** One alternative of a rule: its items in written order, separators included. */
struct RuleChoice
{
    std::vector<std::shared_ptr<RuleChoiceElement>> elements;

    /** How often "random" and "permutate" draw this choice against the others:
        a block of the choice sets it with "weight N"; 1 when none does. */
    double weight = 1.0;
};

/** The largest weight a choice can have. */
constexpr double maxChoiceWeight = 1'000'000.0;

//==============================================================================
// Choice functions

class Rule;

/** Picks one choice of its rule each time the rule is used. */
class ChoiceFunction
{
public:
    /** The rule owns this function; the function only refers back to it. */
    explicit ChoiceFunction (const Rule* owner) : rule (owner) {}
    virtual ~ChoiceFunction() = default;

    /** One of the rule's choices, drawing from random where it draws; the rule must have at least one. */
    virtual std::shared_ptr<RuleChoice> choose (RandomSequence& random) = 0;

    /** Whether choose() depends on the choices made before, kept from one text to the next. */
    virtual bool remembers() const { return false; }

    /** Forgets the choices made before, as a freshly parsed grammar has none. */
    virtual void restart() {}

protected:
    const Rule* rule;
};

/** Any choice, drawn for each use ("random", the default); in proportion to the
    weights when the rule has any. */
class RandomChoiceFunction : public ChoiceFunction
{
public:
    using ChoiceFunction::ChoiceFunction;
    std::shared_ptr<RuleChoice> choose (RandomSequence& random) override;
};

/** The choices in written order, cycling ("order"). */
class OrderChoiceFunction : public ChoiceFunction
{
public:
    using ChoiceFunction::ChoiceFunction;
    std::shared_ptr<RuleChoice> choose (RandomSequence& random) override;
    bool remembers() const override { return true; }
    void restart() override { counter = 0; }

private:
    std::uint64_t counter = 0;
};

/** Every choice once, in random order, before any comes again ("permutate"). With
    weights, each draw from those left is in proportion to their weights, and
    choices of weight 0 are never drawn. */
class PermutationChoiceFunction : public ChoiceFunction
{
public:
    using ChoiceFunction::ChoiceFunction;
    std::shared_ptr<RuleChoice> choose (RandomSequence& random) override;
    bool remembers() const override { return true; }
    void restart() override { pool.clear(); }

private:
    std::vector<std::shared_ptr<RuleChoice>> pool; // the choices not used in this cycle yet
};

//==============================================================================
/** One definition of a rule name. */
class Rule
{
public:
    /** A rule with no choices, a random choice function and no head operation. */
    explicit Rule (std::wstring ruleName);

    std::wstring name;
    std::int32_t line = 0; // where the name stands, from 0
    std::vector<std::shared_ptr<RuleChoice>> choices;
    std::shared_ptr<ChoiceFunction> choiceFunction;
    std::shared_ptr<RuleOperation> headOperation; // may be null

    /** Set when a choice has a weight block: the draws then follow the weights. Rules
        without one draw exactly as they always have (one draw, taken modulo the count). */
    bool isWeighted = false;

    // The choice function refers back to this object.
    Rule (const Rule&) = delete;
    Rule& operator= (const Rule&) = delete;
};

} // namespace scrivola
