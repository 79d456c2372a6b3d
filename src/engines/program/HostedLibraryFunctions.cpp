#include "engines/program/HostedLibraryFunctions.h"

#include "engines/program/LuaProgram.h"
#include "engines/program/ScriptArguments.h"

#include <lauxlib.h>

#include <cstdio>

namespace scrivola
{

using namespace scriptarguments;

namespace
{
    //==============================================================================
    // Coroutines that tell the host which state runs

    /** Resumes the coroutine with the top narg values of L, as Lua's own resume does, and
        tells the host which state runs meanwhile. Returns the number of results moved to
        L, or -1 with the error message on top. */
    int resumeTracked (lua_State* L, lua_State* coroutine, int narg)
    {
        if (! lua_checkstack (coroutine, narg))
        {
            lua_pushliteral (L, "too many arguments to resume");
            return -1;
        }
        if (lua_status (coroutine) == LUA_OK && lua_gettop (coroutine) == 0)
        {
            lua_pushliteral (L, "cannot resume dead coroutine");
            return -1;
        }

        lua_xmove (L, coroutine, narg);
        auto& program = host (L);
        program.enterState (coroutine);
        const int status = lua_resume (coroutine, L, narg);
        program.enterState (L);

        if (status != LUA_OK && status != LUA_YIELD)
        {
            lua_xmove (coroutine, L, 1);
            return -1;
        }

        const int results = lua_gettop (coroutine);
        if (! lua_checkstack (L, results + 1))
        {
            lua_pop (coroutine, results);
            lua_pushliteral (L, "too many results to resume");
            return -1;
        }
        lua_xmove (coroutine, L, results);
        return results;
    }

    /** coroutine.resume (co, ...): Lua's own is not kept, so that no coroutine runs
        without the host knowing. */
    int resume (lua_State* L)
    {
        lua_State* coroutine = lua_tothread (L, 1);
        luaL_argcheck (L, coroutine != nullptr, 1, "coroutine expected");

        const int results = resumeTracked (L, coroutine, lua_gettop (L) - 1);
        if (results < 0)
        {
            lua_pushboolean (L, 0);
            lua_insert (L, -2);
            return 2;
        }
        lua_pushboolean (L, 1);
        lua_insert (L, -(results + 1));
        return results + 1;
    }

    /** The function that coroutine.wrap returns; upvalues: the coroutine, resume. */
    int callWrapped (lua_State* L)
    {
        lua_pushvalue (L, lua_upvalueindex (2));
        lua_insert (L, 1);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 2);
        lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);

        if (lua_toboolean (L, 1))
        {
            lua_remove (L, 1);
            return lua_gettop (L);
        }

        lua_settop (L, 2);
        if (lua_type (L, 2) == LUA_TSTRING)
        {
            luaL_where (L, 1);
            lua_insert (L, 2);
            lua_concat (L, 2);
        }
        return lua_error (L);
    }

    /** coroutine.wrap (f); upvalue 1 is resume. */
    int wrap (lua_State* L)
    {
        luaL_checktype (L, 1, LUA_TFUNCTION);
        lua_State* coroutine = lua_newthread (L);
        lua_pushvalue (L, 1);
        lua_xmove (L, coroutine, 1);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_pushcclosure (L, callWrapped, 2);
        return 1;
    }

    //==============================================================================
    // Writes to standard output and standard error, after the printed text
    //
    // Printed text waits up to LuaProgram::outputIntervalMs before it is passed on; text
    // that a script writes to standard output itself must not overtake it. So io.write
    // and the write method of files pass the waiting text on first when they write to
    // standard output or standard error, and otherwise write as Lua's own do.

    /** Writes the values from index first up to the one below the top, as Lua's g_write;
        returns the file on top, or nil, the message and the error number. */
    int writeValues (lua_State* L, FILE* file, int first)
    {
        const int last = lua_gettop (L) - 1;
        bool written = true;
        for (int index = first; index <= last; ++index)
        {
            if (lua_type (L, index) == LUA_TNUMBER)
            {
                const int length = lua_isinteger (L, index)
                                 ? std::fprintf (file, LUA_INTEGER_FMT, (LUAI_UACINT) lua_tointeger (L, index))
                                 : std::fprintf (file, LUA_NUMBER_FMT, (LUAI_UACNUMBER) lua_tonumber (L, index));
                written = written && length > 0;
            }
            else
            {
                size_t length = 0;
                const char* text = luaL_checklstring (L, index, &length);
                written = written && std::fwrite (text, 1, length, file) == length;
            }
        }
        return written ? 1 : luaL_fileresult (L, 0, nullptr);
    }

    void passOnOutputBefore (lua_State* L, FILE* file)
    {
        if (file == stdout || file == stderr)
            host (L).passOnOutput();
    }

    /** file:write (...) */
    int writeFile (lua_State* L)
    {
        auto* stream = static_cast<luaL_Stream*> (luaL_checkudata (L, 1, LUA_FILEHANDLE));
        if (stream->closef == nullptr)
            return luaL_error (L, "attempt to use a closed file");

        passOnOutputBefore (L, stream->f);
        lua_pushvalue (L, 1);
        return writeValues (L, stream->f, 2);
    }

    /** io.write (...); upvalue 1 is Lua's io.output, which returns the default output. */
    int writeOutput (lua_State* L)
    {
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_call (L, 0, 1);
        auto* stream = static_cast<luaL_Stream*> (lua_touserdata (L, -1));
        if (stream == nullptr || stream->closef == nullptr)
            return luaL_error (L, "standard output file is closed");

        passOnOutputBefore (L, stream->f);
        return writeValues (L, stream->f, 1);
    }
}

void replaceLibraryFunctions (lua_State* L)
{
    lua_getglobal (L, "coroutine");
    lua_pushcfunction (L, resume);
    lua_pushvalue (L, -1);
    lua_setfield (L, -3, "resume");
    lua_pushcclosure (L, wrap, 1);
    lua_setfield (L, -2, "wrap");
    lua_pop (L, 1);

    lua_getglobal (L, "io");
    lua_getfield (L, -1, "output");
    lua_pushcclosure (L, writeOutput, 1);
    lua_setfield (L, -2, "write");
    lua_pop (L, 1);

    // The methods of files, which their metatable's __index holds.
    luaL_getmetatable (L, LUA_FILEHANDLE);
    lua_getfield (L, -1, "__index");
    lua_pushcfunction (L, writeFile);
    lua_setfield (L, -2, "write");
    lua_pop (L, 2);
}

} // namespace scrivola
