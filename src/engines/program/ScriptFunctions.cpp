#include "engines/program/ScriptFunctions.h"

#include "core/SpeechVoices.h"
#include "core/TextConversion.h"
#include "engines/program/EngineScriptFunctions.h"
#include "engines/program/HostedLibraryFunctions.h"
#include "engines/program/LuaProgram.h"
#include "engines/program/ScriptArguments.h"
#include "platform/Speaker.h"

#include <lauxlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <locale>
#include <memory>

namespace scrivola
{

using namespace scriptarguments;

namespace
{
    // show, showAndSpeak and wait refuse longer times.
    constexpr lua_Number maxWaitSeconds = 10.0;

    // A scene's node is laid out whole, as one shaped line: a million bytes is far more
    // than a screen shows, and laying out tens of millions runs out of memory.
    constexpr size_t maxSceneTextBytes = 1'000'000;

    // What one call may speak: well over an hour of speech, which a movie's sound
    // track holds whole while the export works.
    constexpr size_t maxSpokenTextBytes = 100'000;

    // addText's lifetime: in practice the node stays until it is removed.
    constexpr float permanentLifetime = 100000000.0f;

    // Key code of an onKey argument that is neither a number nor a text: no key press delivers it.
    constexpr int noKey = -1;

    // The range of the host's draws, 0 .. 2^31 - 1.
    constexpr float randRange = 2147483648.0f;

    struct NamedColour
    {
        const char* name;
        float red, green, blue;
    };

    const NamedColour namedColours[] = {
        { "white",     1.0f,  1.0f,          1.0f },
        { "black",     0.0f,  0.0f,          0.0f },
        { "red",       1.0f,  0.0f,          0.0f },
        { "green",     0.0f,  1.0f,          0.0f },
        { "blue",      0.0f,  0.0f,          1.0f },
        { "yellow",    1.0f,  1.0f,          0.0f },
        { "orange",    1.0f,  0.6f,          53.0f / 255.0f },
        { "brown",     0.6f,  76.0f / 255.0f, 0.0f },
        { "grey",      0.5f,  0.5f,          0.5f },
        { "lightgrey", 0.75f, 0.75f,         0.75f },
        { "darkgrey",  0.25f, 0.25f,         0.25f },
    };

    //==============================================================================
    // Arguments

    /** A number argument: missing or not a number counts as 0. */
    float number (lua_State* L, int index)
    {
        return static_cast<float> (lua_tonumberx (L, index, nullptr));
    }

    SceneColour readColour (lua_State* L)
    {
        if (lua_isnumber (L, 1))
            return { number (L, 1), number (L, 2), number (L, 3), lua_isnoneornil (L, 4) ? 1.0f : number (L, 4) };

        const std::string name = text (L, 1);
        for (const auto& colour : namedColours)
            if (name == colour.name)
                return { colour.red, colour.green, colour.blue, 1.0f };

        luaL_error (L, "color '%s' unknown", name.c_str());
        return {};
    }

    /** A text argument of at most maxBytes. */
    std::string boundedText (lua_State* L, int index, size_t maxBytes)
    {
        std::string bytes = text (L, index);
        if (bytes.size() > maxBytes)
            luaL_argerror (L, index, ("text longer than " + std::to_string (maxBytes) + " bytes").c_str());
        return bytes;
    }

    void checkWaitLimit (lua_State* L, lua_Number seconds)
    {
        if (seconds > maxWaitSeconds)
            luaL_error (L, "cannot wait for more than %f seconds (was: %f)", maxWaitSeconds, seconds);
    }

    /** A new node with the host's drawing settings, added to the scene. */
    std::shared_ptr<TextNode> addTextNode (lua_State* L, const std::string& line, float lifetime)
    {
        const auto& settings = host (L).settings;
        auto node = std::make_shared<TextNode>();
        node->text = juce::String::fromUTF8 (replaceInvalidUtf8 (line).c_str());
        node->lifetime = lifetime;
        node->colour = settings.textColour;
        node->x = settings.positionX;
        node->y = settings.positionY;
        node->rotation = settings.rotation;
        node->alignment = settings.alignment;
        node->size = settings.textSize;
        host (L).getScene()->add (node);
        return node;
    }

    //==============================================================================
    // The functions, in the order in which scripts see them

    int print (lua_State* L)
    {
        // The pieces stay on Lua's stack, inside the script's memory cap, until the line
        // is known to fit in the output.
        const int count = lua_gettop (L);
        luaL_checkstack (L, count, "too many arguments to print");
        size_t total = 0;
        for (int index = 1; index <= count; ++index)
        {
            size_t length = 0;
            luaL_tolstring (L, index, &length);
            total += length;
        }
        if (total >= LuaProgram::maxOutputBytes)
            luaL_error (L, "the output has reached its limit of %d bytes", (int) LuaProgram::maxOutputBytes);

        std::string line;
        for (int index = count + 1; index <= 2 * count; ++index)
            line += lua_tostring (L, index);
        host (L).print (L, line);
        return 0;
    }

    int screen (lua_State* L)
    {
        host (L).screen (L, number (L, 1), number (L, 2));
        return 0;
    }

    int show (lua_State* L)
    {
        const std::string line = boundedText (L, 1, maxSceneTextBytes);
        const lua_Number seconds = lua_tonumberx (L, 2, nullptr);
        const auto node = addTextNode (L, line, static_cast<float> (seconds));
        checkWaitLimit (L, seconds);
        host (L).wait (L, static_cast<float> (seconds));
        return 0;
    }

    // The voice that voice() chose, kept in the registry; empty: the voice for each text's script.
    constexpr const char* voiceKey = "scrivola.voice";

    std::string chosenVoice (lua_State* L)
    {
        lua_getfield (L, LUA_REGISTRYINDEX, voiceKey);
        std::string voice = lua_isstring (L, -1) ? lua_tostring (L, -1) : "";
        lua_pop (L, 1);
        return voice;
    }

    int showAndSpeak (lua_State* L)
    {
        const std::string line = boundedText (L, 1, maxSpokenTextBytes);
        const lua_Number seconds = lua_tonumberx (L, 2, nullptr);
        const auto node = addTextNode (L, line, static_cast<float> (seconds));
        checkWaitLimit (L, seconds);
        host (L).checkMovieStarted (L);
        host (L).speak (withVoice (chosenVoice (L), line));
        host (L).wait (L, static_cast<float> (seconds));
        return 0;
    }

    int addText (lua_State* L)
    {
        const auto node = addTextNode (L, boundedText (L, 1, maxSceneTextBytes), permanentLifetime);
        lua_pushinteger (L, node->id);
        return 1;
    }

    int removeText (lua_State* L)
    {
        const lua_Integer id = lua_tointegerx (L, 1, nullptr);
        if (id >= INT_MIN && id <= INT_MAX)
            host (L).getScene()->remove (static_cast<int> (id));
        return 0;
    }

    int clear (lua_State* L)
    {
        host (L).getScene()->clear();
        return 0;
    }

    int color (lua_State* L)
    {
        host (L).settings.textColour = readColour (L);
        return 0;
    }

    int background (lua_State* L)
    {
        const auto colour = readColour (L);
        host (L).settings.backgroundColour = colour;
        host (L).getScene()->setBackground (colour);
        return 0;
    }

    int left (lua_State* L)
    {
        host (L).settings.alignment = TextAlignment::left;
        return 0;
    }

    int right (lua_State* L)
    {
        host (L).settings.alignment = TextAlignment::right;
        return 0;
    }

    int center (lua_State* L)
    {
        host (L).settings.alignment = TextAlignment::center;
        return 0;
    }

    int position (lua_State* L)
    {
        host (L).settings.positionX = number (L, 1);
        host (L).settings.positionY = number (L, 2);
        return 0;
    }

    int randomPosition (lua_State* L)
    {
        auto& program = host (L);
        program.settings.positionX = 2.0f * (float) program.random.next() / randRange - 1.0f;
        program.settings.positionY = 2.0f * (float) program.random.next() / randRange - 1.0f;
        return 0;
    }

    int rotation (lua_State* L)
    {
        host (L).settings.rotation = number (L, 1);
        return 0;
    }

    int randomRotation (lua_State* L)
    {
        auto& program = host (L);
        program.settings.rotation = 360.0f * (float) program.random.next() / randRange;
        return 0;
    }

    int size (lua_State* L)
    {
        host (L).settings.textSize = number (L, 1);
        return 0;
    }

    int wait (lua_State* L)
    {
        const lua_Number seconds = lua_tonumberx (L, 1, nullptr);
        checkWaitLimit (L, seconds);
        host (L).wait (L, static_cast<float> (seconds));
        return 0;
    }

    int speak (lua_State* L)
    {
        const std::string line = boundedText (L, 1, maxSpokenTextBytes);
        host (L).checkMovieStarted (L);
        host (L).speak (withVoice (chosenVoice (L), line));
        return 0;
    }

    // voice(name): later speeches use espeak-ng's voice of that name; voice("") goes
    // back to the voice for each text's script. Where there is no speech, any name does.
    int voice (lua_State* L)
    {
        const std::string name = text (L, 1);
        const auto voices = speechVoices();
        if (! name.empty() && ! voices.empty() && ! std::binary_search (voices.begin(), voices.end(), name))
            return luaL_error (L, "voice: no voice \"%s\"; voices are named by language, such as \"en\", \"hi\", \"fa\" or \"cmn\"",
                               name.c_str());
        lua_pushstring (L, name.c_str());
        lua_setfield (L, LUA_REGISTRYINDEX, voiceKey);
        return 0;
    }

    int onKey (lua_State* L)
    {
        int keyCode = noKey;
        if (lua_type (L, 1) == LUA_TNUMBER)
        {
            const lua_Number value = lua_tonumber (L, 1);
            if (value > (lua_Number) INT_MIN - 1 && value < (lua_Number) INT_MAX + 1)
                keyCode = static_cast<int> (value);
        }
        else if (lua_type (L, 1) == LUA_TSTRING)
        {
            // The first byte in upper case, as a signed byte: "a" and "A" both give 65.
            const char first = *lua_tostring (L, 1);
            const auto& characters = std::use_facet<std::ctype<char>> (std::locale());
            keyCode = static_cast<signed char> (characters.toupper (first));
        }

        if (lua_type (L, 2) != LUA_TFUNCTION)
            luaL_error (L, "parameter 2 must be a function");

        lua_settop (L, 2);
        host (L).setKeyHandler (L, keyCode);
        return 0;
    }

    int onMessage (lua_State* L)
    {
        if (lua_type (L, 1) != LUA_TFUNCTION)
            luaL_error (L, "parameter 1 must be a function");

        lua_settop (L, 1);
        host (L).setMessageHandler (L);
        return 0;
    }

    int waitForKey (lua_State* L)
    {
        auto& program = host (L);
        if (program.isExporting() || ! program.dispatchKey (L))
            return 0;

        do
        {
            program.checkStop (L);
            program.sleepStep (L);
        }
        while (program.dispatchKey (L));

        return 0;
    }

    int forever (lua_State* L)
    {
        auto& program = host (L);
        for (;;)
        {
            if (! program.isExporting() && program.dispatchKey (L))
            {
                do
                {
                    program.checkStop (L);
                    program.sleepStep (L);
                }
                while (program.dispatchKey (L));
            }

            program.checkStop (L);
            program.sleepStep (L);
        }
    }

    /** os.exit ([status]): true or nothing is 0 and false is 1, as in Lua. */
    int exitScript (lua_State* L)
    {
        int status = 0;
        if (lua_isboolean (L, 1))
            status = lua_toboolean (L, 1) ? 0 : 1;
        else if (! lua_isnoneornil (L, 1))
            status = (int) std::clamp<lua_Integer> (luaL_checkinteger (L, 1), INT_MIN, INT_MAX);

        host (L).exitScript (L, status);
    }

    //==============================================================================
    /** Runs a script function, turning a C++ exception into a script error: none may
        cross into Lua, which would take it for an error of its own. */
    template <lua_CFunction function>
    int guarded (lua_State* L)
    {
        try
        {
            return function (L);
        }
        catch (const std::bad_alloc&)
        {
            // Text kept for the scene or speech lies outside the script's heap: memory
            // that ran out there ends the script, whatever pcall it is in.
            host (L).failScript (L, "not enough memory");
        }
        catch (const std::exception& failure)
        {
            return luaL_error (L, "%s", failure.what());
        }
    }

    const luaL_Reg scriptFunctions[] = {
        { "print",          guarded<print> },
        { "screen",         guarded<screen> },
        { "show",           guarded<show> },
        { "showAndSpeak",   guarded<showAndSpeak> },
        { "addText",        guarded<addText> },
        { "removeText",     guarded<removeText> },
        { "clear",          guarded<clear> },
        { "color",          guarded<color> },
        { "background",     guarded<background> },
        { "left",           guarded<left> },
        { "right",          guarded<right> },
        { "center",         guarded<center> },
        { "position",       guarded<position> },
        { "randomPosition", guarded<randomPosition> },
        { "rotation",       guarded<rotation> },
        { "randomRotation", guarded<randomRotation> },
        { "size",           guarded<size> },
        { "wait",           guarded<wait> },
        { "speak",          guarded<speak> },
        { "voice",          guarded<voice> },
        { "onKey",          guarded<onKey> },
        { "onMessage",      guarded<onMessage> },
        { "waitForKey",     guarded<waitForKey> },
        { "forever",        guarded<forever> },
        { "grammar",        guarded<enginefunctions::grammar> },
        { "LSystem",        guarded<enginefunctions::lsystem> },
        { "markov",         guarded<enginefunctions::markov> },
        { nullptr, nullptr }
    };
}

void registerScriptFunctions (lua_State* L)
{
    lua_pushglobaltable (L);
    luaL_setfuncs (L, scriptFunctions, 0);
    lua_pop (L, 1);

    lua_getglobal (L, "os");
    lua_pushcfunction (L, guarded<exitScript>);
    lua_setfield (L, -2, "exit");
    lua_pop (L, 1);

    replaceLibraryFunctions (L);
}

} // namespace scrivola
