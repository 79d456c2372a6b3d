// The script library: Lua's standard libraries narrowed by allow-lists, and the
// loading functions replaced by ones that take source text only.
// Covered by tests/engines/program/LuaSandboxTest.cpp.
//
// What is taken away, and why:
// - finalizers (__gc) run with hooks off, where no stop request reaches them, so
//   setmetatable refuses metatables that have one and the metatable of open files
//   (whose finalizer is Lua's) cannot be reached or changed;
// - the debug library can remove the hook and reach any metatable: only traceback
//   and getinfo stay;
// - Lua does not check bytecode, so no binary chunk loads, and C libraries run
//   outside every limit, so require loads none and package.loadlib is gone.
#include "engines/program/LuaSandbox.h"

#include <lauxlib.h>
#include <lualib.h>

#include <cstring>

namespace scrivola
{

namespace
{
    //==============================================================================
    // The libraries and what stays of them

    // Opened in this order, as luaL_openlibs opens them.
    const luaL_Reg loadedLibraries[] = {
        { "_G",            luaopen_base },
        { LUA_LOADLIBNAME, luaopen_package },
        { LUA_COLIBNAME,   luaopen_coroutine },
        { LUA_TABLIBNAME,  luaopen_table },
        { LUA_IOLIBNAME,   luaopen_io },
        { LUA_OSLIBNAME,   luaopen_os },
        { LUA_STRLIBNAME,  luaopen_string },
        { LUA_MATHLIBNAME, luaopen_math },
        { LUA_UTF8LIBNAME, luaopen_utf8 },
        { LUA_DBLIBNAME,   luaopen_debug },
        { LUA_BITLIBNAME,  luaopen_bit32 },
        { nullptr, nullptr }
    };

    // os.exit is the host's: it ends the script, never the program.
    const char* const osFields[] = {
        "clock", "date", "difftime", "execute", "getenv", "remove", "rename", "setlocale", "time", "tmpname", nullptr
    };

    const char* const ioFields[] = {
        "close", "flush", "input", "lines", "open", "output", "popen", "read",
        "stderr", "stdin", "stdout", "tmpfile", "type", "write", nullptr
    };

    // The rest of the debug library can remove the hook or reach any metatable.
    const char* const debugFields[] = { "getinfo", "traceback", nullptr };

    // Without loadlib; searchers is replaced below.
    const char* const packageFields[] = {
        "config", "cpath", "loaded", "path", "preload", "searchers", "searchpath", nullptr
    };

    // The methods of an open file, reached through its metatable's __index.
    const char* const fileMethods[] = { "close", "flush", "lines", "read", "seek", "setvbuf", "write", nullptr };

    // What stays in the metatable of files besides that __index and the copy that
    // getmetatable shows (__metatable).
    const char* const fileMetamethods[] = { "__gc", "__name", "__tostring", nullptr };

    // What getmetatable shows of it: the finalizer stays out of reach.
    const char* const fileFieldsShown[] = { "__index", "__name", "__tostring", nullptr };

    struct AllowList
    {
        const char* library;
        const char* const* fields;
    };

    // Libraries not named here keep every field.
    const AllowList allowLists[] = {
        { LUA_OSLIBNAME,   osFields },
        { LUA_IOLIBNAME,   ioFields },
        { LUA_DBLIBNAME,   debugFields },
        { LUA_LOADLIBNAME, packageFields },
    };

    bool isListed (const char* const* names, const char* name)
    {
        for (; *names != nullptr; ++names)
            if (std::strcmp (*names, name) == 0)
                return true;
        return false;
    }

    /** Removes every field of the table at index that the list does not name. */
    void keepOnly (lua_State* L, int index, const char* const* names)
    {
        index = lua_absindex (L, index);
        lua_pushnil (L);
        while (lua_next (L, index) != 0)
        {
            lua_pop (L, 1);
            if (lua_type (L, -1) != LUA_TSTRING || ! isListed (names, lua_tostring (L, -1)))
            {
                // Clearing a field during the traversal is allowed.
                lua_pushvalue (L, -1);
                lua_pushnil (L);
                lua_rawset (L, index);
            }
        }
    }

    //==============================================================================
    // Loading source text only

    // The slot that keeps the last piece a reader function returned, above load's
    // four arguments.
    constexpr int readerSlot = 5;

    /** Pushes the mode the script asked for restricted to text: without 'b', so that Lua
        refuses binary chunks itself. Returns it. */
    const char* pushTextMode (lua_State* L, const char* requested)
    {
        return luaL_gsub (L, requested, "b", "");
    }

    /** After a load with the mode that pushTextMode left at modeIndex: removes that mode.
        When Lua refused a text chunk, the message names the mode the script asked for,
        as plain Lua's would. Returns the status. */
    int finishLoad (lua_State* L, int status, const char* requested, int modeIndex)
    {
        if (status != LUA_OK && std::strchr (requested, 't') == nullptr)
        {
            lua_pushfstring (L, "attempt to load a text chunk (mode is '%s')", lua_tostring (L, modeIndex));
            if (lua_rawequal (L, -1, -2))
            {
                lua_pop (L, 2);
                lua_pushfstring (L, "attempt to load a text chunk (mode is '%s')", requested);
            }
            else
            {
                lua_pop (L, 1);
            }
        }
        lua_remove (L, modeIndex);
        return status;
    }

    /** The chunk, with the environment at envIndex (0: none) as its first upvalue; or
        nil and the message. */
    int loadResult (lua_State* L, int status, int envIndex)
    {
        if (status != LUA_OK)
        {
            lua_pushnil (L);
            lua_insert (L, -2);
            return 2;
        }
        if (envIndex != 0)
        {
            lua_pushvalue (L, envIndex);
            if (lua_setupvalue (L, -2, 1) == nullptr)
                lua_pop (L, 1);
        }
        return 1;
    }

    /** Reads a chunk from the function at index 1, piece by piece, as load does. */
    const char* readPiece (lua_State* L, void*, size_t* size)
    {
        luaL_checkstack (L, 2, "too many nested functions");
        lua_pushvalue (L, 1);
        lua_call (L, 0, 1);
        if (lua_isnil (L, -1))
        {
            lua_pop (L, 1);
            *size = 0;
            return nullptr;
        }
        if (! lua_isstring (L, -1))
            luaL_error (L, "reader function must return a string");
        lua_replace (L, readerSlot);
        return lua_tolstring (L, readerSlot, size);
    }

    /** load (chunk [, chunkname [, mode [, env]]]) */
    int load (lua_State* L)
    {
        size_t length = 0;
        const char* text = lua_tolstring (L, 1, &length);
        const char* mode = luaL_optstring (L, 3, "bt");
        const int envIndex = ! lua_isnone (L, 4) ? 4 : 0;

        int status, modeIndex;
        if (text != nullptr)
        {
            const char* name = luaL_optstring (L, 2, text);
            modeIndex = lua_gettop (L) + 1;
            const char* textMode = pushTextMode (L, mode);
            status = luaL_loadbufferx (L, text, length, name, textMode);
        }
        else
        {
            const char* name = luaL_optstring (L, 2, "=(load)");
            luaL_checktype (L, 1, LUA_TFUNCTION);
            lua_settop (L, readerSlot);
            modeIndex = lua_gettop (L) + 1;
            const char* textMode = pushTextMode (L, mode);
            status = lua_load (L, readPiece, nullptr, name, textMode);
        }
        return loadResult (L, finishLoad (L, status, mode, modeIndex), envIndex);
    }

    /** loadfile ([filename [, mode [, env]]]) */
    int loadfile (lua_State* L)
    {
        const char* name = luaL_optstring (L, 1, nullptr);
        const char* mode = luaL_optstring (L, 2, "bt");
        const int envIndex = ! lua_isnone (L, 3) ? 3 : 0;

        const int modeIndex = lua_gettop (L) + 1;
        const char* textMode = pushTextMode (L, mode);
        const int status = luaL_loadfilex (L, name, textMode);
        return loadResult (L, finishLoad (L, status, mode, modeIndex), envIndex);
    }

    int returnAll (lua_State* L, int, lua_KContext)
    {
        return lua_gettop (L) - 1;
    }

    /** dofile ([filename]): a file that does not load is an error at the caller's line. */
    int dofile (lua_State* L)
    {
        const char* name = luaL_optstring (L, 1, nullptr);
        lua_settop (L, 1);
        if (luaL_loadfilex (L, name, "t") != LUA_OK)
        {
            luaL_where (L, 1);
            lua_insert (L, -2);
            lua_concat (L, 2);
            return lua_error (L);
        }
        lua_callk (L, 0, LUA_MULTRET, 0, returnAll);
        return returnAll (L, 0, 0);
    }

    /** The searcher of require for Lua source files along package.path; upvalue 1 is the
        package table, upvalue 2 Lua's package.searchpath. */
    int searchSource (lua_State* L)
    {
        const char* name = luaL_checkstring (L, 1);
        lua_getfield (L, lua_upvalueindex (1), "path");
        if (lua_type (L, -1) != LUA_TSTRING)
            return luaL_error (L, "'package.path' must be a string");

        lua_pushvalue (L, lua_upvalueindex (2));
        lua_pushvalue (L, 1);
        lua_pushvalue (L, -3);
        lua_call (L, 2, 2);
        if (lua_isnil (L, -2))
            return 1; // the places looked at, for require's message

        lua_pop (L, 1);
        const char* path = lua_tostring (L, -1);
        if (luaL_loadfilex (L, path, "t") != LUA_OK)
        {
            // Level 2: the line that called require.
            luaL_where (L, 2);
            lua_pushfstring (L, "error loading module '%s' from file '%s':\n\t%s", name, path, lua_tostring (L, -2));
            lua_concat (L, 2);
            return lua_error (L);
        }
        lua_pushvalue (L, -2);
        return 2;
    }

    /** Keeps require's searcher of preloaded modules and replaces the file searchers by
        searchSource. */
    void replaceSearchers (lua_State* L)
    {
        lua_getglobal (L, LUA_LOADLIBNAME);
        const int package = lua_gettop (L);

        lua_createtable (L, 2, 0);
        lua_getfield (L, package, "searchers");
        lua_rawgeti (L, -1, 1);
        lua_rawseti (L, -3, 1);
        lua_pop (L, 1);

        lua_pushvalue (L, package);
        lua_getfield (L, package, "searchpath");
        lua_pushcclosure (L, searchSource, 2);
        lua_rawseti (L, -2, 2);

        lua_setfield (L, package, "searchers");
        lua_pop (L, 1);
    }

    //==============================================================================
    // Metatables

    /** setmetatable (table, metatable), refusing a metatable with a finalizer. */
    int setmetatable (lua_State* L)
    {
        const int type = lua_type (L, 2);
        luaL_checktype (L, 1, LUA_TTABLE);
        luaL_argcheck (L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");

        // Lua marks a table for finalizing only when its metatable has __gc at this point.
        lua_settop (L, 2);
        if (type == LUA_TTABLE)
        {
            lua_pushliteral (L, "__gc");
            if (lua_rawget (L, 2) != LUA_TNIL)
                return luaL_error (L, "finalizers (__gc) are not available to scripts");
            lua_pop (L, 1);
        }

        if (luaL_getmetafield (L, 1, "__metatable") != LUA_TNIL)
            return luaL_error (L, "cannot change a protected metatable");
        lua_setmetatable (L, 1);
        return 1;
    }

    /** The metatable of open files holds the finalizer that closes them. Its methods move
        to a table of their own (its __index), so that no file leads back to it, and
        getmetatable shows a copy: what a script changes in the copy reaches no file. */
    void hideFileMetatable (lua_State* L)
    {
        luaL_getmetatable (L, LUA_FILEHANDLE);
        const int meta = lua_gettop (L);

        lua_newtable (L);
        const int methods = lua_gettop (L);
        for (const char* const* name = fileMethods; *name != nullptr; ++name)
        {
            lua_getfield (L, meta, *name);
            lua_setfield (L, methods, *name);
        }
        keepOnly (L, meta, fileMetamethods);
        lua_pushvalue (L, methods);
        lua_setfield (L, meta, "__index");

        lua_newtable (L);
        for (const char* const* field = fileFieldsShown; *field != nullptr; ++field)
        {
            lua_getfield (L, meta, *field);
            lua_setfield (L, -2, *field);
        }
        lua_setfield (L, meta, "__metatable");

        lua_pop (L, 2);
    }

    const luaL_Reg replacedBaseFunctions[] = {
        { "load",         load },
        { "loadfile",     loadfile },
        { "dofile",       dofile },
        { "setmetatable", setmetatable },
        { nullptr, nullptr }
    };
}

void openSandboxedLibraries (lua_State* L)
{
    for (const luaL_Reg* library = loadedLibraries; library->func != nullptr; ++library)
    {
        luaL_requiref (L, library->name, library->func, 1);
        lua_pop (L, 1);
    }

    // Each library table is both a global and package.loaded's entry: narrowing it in
    // place narrows both.
    for (const auto& list : allowLists)
    {
        lua_getglobal (L, list.library);
        keepOnly (L, -1, list.fields);
        lua_pop (L, 1);
    }

    lua_pushglobaltable (L);
    luaL_setfuncs (L, replacedBaseFunctions, 0);
    lua_pop (L, 1);

    replaceSearchers (L);
    hideFileMetatable (L);
}

} // namespace scrivola
