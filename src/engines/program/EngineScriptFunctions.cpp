// The script functions that run the other modes' engines: grammar, LSystem and markov.
// Covered by tests/engines/program/ScriptFunctionsTest.cpp.
#include "engines/program/EngineScriptFunctions.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "engines/lsystem/LSystem.h"
#include "engines/markov/MarkovChain.h"
#include "engines/markov/WordChain.h"
#include "engines/program/LuaProgram.h"
#include "engines/program/ScriptArguments.h"

#include <lauxlib.h>

#include <functional>
#include <string>

namespace scrivola
{

using namespace scriptarguments;

namespace
{
    // grammar and LSystem refuse longer code: the engines' work and memory grow with it,
    // outside the script's memory cap, and hand-written rules stay far below.
    constexpr size_t maxEngineCodeBytes = 1 << 20;

    // LSystem refuses a longer text to rewrite: no generation may be longer anyway.
    constexpr size_t maxLSystemTextBytes = LSystem::maxTextLength;

    // The most a Markov source may hold: a few novels.
    constexpr size_t maxMarkovSourceBytes = 20'000'000;

    /** A text argument handed to an engine, which needs valid UTF-8, of at most maxBytes. */
    std::string engineUtf8 (lua_State* L, int index, size_t maxBytes)
    {
        std::string bytes = text (L, index);
        if (bytes.size() > maxBytes)
            luaL_argerror (L, index, ("text longer than " + std::to_string (maxBytes) + " bytes").c_str());
        if (! isValidUtf8 (bytes))
            luaL_argerror (L, index, "text is not valid UTF-8");
        return bytes;
    }

    std::wstring engineText (lua_State* L, int index, size_t maxBytes)
    {
        return toWide (engineUtf8 (L, index, maxBytes));
    }

    /** The grammar of the code, ready to generate what a new grammar would: a kept Scrivola
        grammar is restarted, a Tracery grammar starts afresh with every text anyway.
        shouldStop lets the script's stop request end its work. */
    LuaProgram::KeptGrammar& grammarFor (LuaProgram& program, std::wstring code, std::function<bool()> shouldStop)
    {
        auto& kept = program.keptGrammar;
        if (kept.reusable && kept.code == code)
        {
            if (kept.tracery != nullptr)
            {
                kept.tracery->shouldStop = std::move (shouldStop);
                return kept;
            }

            kept.grammar->shouldStop = std::move (shouldStop);
            kept.grammar->restart();
            return kept;
        }

        kept = {};
        if (auto tracery = TraceryGrammar::fromCode (code))
        {
            tracery->shouldStop = std::move (shouldStop);
            kept.code = std::move (code);
            kept.tracery = std::move (tracery);
            kept.reusable = true;
            return kept;
        }

        auto parsed = std::make_unique<Grammar> (code);
        parsed->shouldStop = std::move (shouldStop);
        parsed->parse();
        const bool reusable = parsed->errorCount == 0;
        kept = { std::move (code), std::move (parsed), reusable, nullptr };
        return kept;
    }

    /** An integer field of the options table at index 2, or the default; out of range is an error. */
    int optionalInteger (lua_State* L, const char* name, int defaultValue, int minimum, int maximum)
    {
        if (! lua_istable (L, 2))
            return defaultValue;
        if (lua_getfield (L, 2, name) == LUA_TNIL)
        {
            lua_pop (L, 1);
            return defaultValue;
        }
        int isInteger = 0;
        const auto value = lua_tointegerx (L, -1, &isInteger);
        lua_pop (L, 1);
        if (! isInteger || value < minimum || value > maximum)
            luaL_error (L, "markov: %s must be a whole number from %d to %d", name, minimum, maximum);
        return static_cast<int> (value);
    }
}

namespace enginefunctions
{

int grammar (lua_State* L)
{
    // Nothing survives from one call to the next: a kept grammar is restarted.
    auto& program = host (L);
    auto& kept = grammarFor (program, engineText (L, 1, maxEngineCodeBytes), [&program] { return program.isStopRequested(); });
    std::wstring generated, report;

    if (kept.tracery != nullptr)
    {
        kept.tracery->random = program.random;
        generated = kept.tracery->generate();
        program.random = kept.tracery->random;
        if (kept.tracery->errorCount > 0)
            report = kept.tracery->reportFor (generated);
    }
    else
    {
        kept.grammar->random = program.random;
        generated = kept.grammar->generate();
        program.random = kept.grammar->random;
        if (kept.grammar->errorCount > 0)
            report = kept.grammar->errors;
    }

    program.checkStop (L);
    if (! report.empty())
        return luaL_error (L, "grammar error: '%s'", toUtf8 (report).c_str());

    const std::string text = toUtf8 (generated);
    lua_pushlstring (L, text.data(), text.size());
    return 1;
}

/** markov (source, options): a text made from the source (a text, or a list of texts)
    as the Markov mode makes it. Options: unit ("words", the default, or "characters"),
    prefix, length, and for words sentences, start, maxCopy and weights (a list). */
int markov (lua_State* L)
{
    std::vector<std::wstring> sources;
    if (lua_istable (L, 1))
        for (lua_Integer i = 1; i <= static_cast<lua_Integer> (lua_rawlen (L, 1)); ++i)
        {
            lua_rawgeti (L, 1, i);
            sources.push_back (engineText (L, lua_gettop (L), maxMarkovSourceBytes));
            lua_pop (L, 1);
        }
    else
        sources.push_back (engineText (L, 1, maxMarkovSourceBytes));

    std::string unit = "words";
    if (lua_istable (L, 2))
    {
        if (lua_getfield (L, 2, "unit") != LUA_TNIL)
            unit = text (L, -1);
        lua_pop (L, 1);
    }
    if (unit != "words" && unit != "characters")
        return luaL_error (L, "markov: unit must be \"words\" or \"characters\"");
    const bool words = unit == "words";

    const auto prefix = optionalInteger (L, "prefix", 3, words ? 1 : 0, 10);
    const auto length = optionalInteger (L, "length", 1000, 0, 10000000);
    auto& program = host (L);

    if (! words)
    {
        if (sources.size() != 1)
            return luaL_error (L, "markov: several sources need the unit \"words\"");
        MarkovChain chain (static_cast<size_t> (prefix));
        chain.learn (sources.front());
        const auto generated = toUtf8 (chain.generate (static_cast<size_t> (length), program.random));
        lua_pushlstring (L, generated.data(), generated.size());
        return 1;
    }

    WordChain chain (static_cast<size_t> (prefix));
    for (size_t i = 0; i < sources.size(); ++i)
    {
        uint32_t weight = 1;
        if (lua_istable (L, 2))
        {
            if (lua_getfield (L, 2, "weights") == LUA_TTABLE)
            {
                lua_rawgeti (L, -1, static_cast<lua_Integer> (i + 1));
                int isInteger = 0;
                const auto value = lua_tointegerx (L, -1, &isInteger);
                if (! isInteger || value < 1 || value > static_cast<lua_Integer> (WordChain::maxWeight))
                    return luaL_error (L, "markov: each weight must be a whole number from 1 to %d", static_cast<int> (WordChain::maxWeight));
                weight = static_cast<uint32_t> (value);
                lua_pop (L, 1);
            }
            lua_pop (L, 1);
        }
        chain.learn (sources[i], weight);
    }

    WordChain::Options options;
    options.words = static_cast<size_t> (length);
    options.sentences = static_cast<size_t> (optionalInteger (L, "sentences", 0, 0, 1000000));
    if (lua_istable (L, 2))
    {
        if (lua_getfield (L, 2, "start") != LUA_TNIL)
            options.start = engineText (L, lua_gettop (L), maxEngineCodeBytes);
        lua_pop (L, 1);
    }
    if (const auto maxCopy = optionalInteger (L, "maxCopy", -1, 0, 1000); maxCopy >= 0)
        options.maxCopy = static_cast<size_t> (maxCopy);

    std::string generated;
    try
    {
        generated = toUtf8 (chain.generate (options, program.random).text);
    }
    catch (const std::invalid_argument& refused)
    {
        return luaL_error (L, "markov: %s", refused.what());
    }
    program.checkStop (L);
    lua_pushlstring (L, generated.data(), generated.size());
    return 1;
}

int lsystem (lua_State* L)
{
    // One generation; a script calls again on the result for the next.
    const auto system = LSystem::parse (engineText (L, 1, maxEngineCodeBytes));
    system->text = engineUtf8 (L, 2, maxLSystemTextBytes);
    system->iterate();
    if (system->errorCount > 0)
        return luaL_error (L, "LSystem error: '%s'", toUtf8 (system->errors).c_str());

    lua_pushlstring (L, system->text.data(), system->text.size());
    return 1;
}

} // namespace enginefunctions

} // namespace scrivola
