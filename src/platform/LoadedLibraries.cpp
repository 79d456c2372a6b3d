/*
 * Opens shared libraries with dlopen and finds functions in them with dlsym, keeping the handles
 * for the object's life. open is all or none: when one library fails, it closes every handle it
 * holds.
 */
#include "platform/LoadedLibraries.h"

#include <dlfcn.h>

namespace scrivola
{

bool LoadedLibraries::open (std::initializer_list<const char*> fileNames)
{
    for (const auto* fileName : fileNames)
    {
        // Local: the libraries' symbols are found through their handles only.
        void* handle = dlopen (fileName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* reason = dlerror();
            // dlerror can return null, so a plain reason naming the file stands in.
            error = reason != nullptr ? reason : std::string ("cannot load ") + fileName;
            for (void* opened : handles)
                dlclose (opened);
            handles.clear();
            return false;
        }
        handles.push_back (handle);
    }
    return true;
}

void* LoadedLibraries::find (const char* name) const
{
    // The first library, in the order opened, that exports the name wins.
    for (void* handle : handles)
        if (void* address = dlsym (handle, name))
            return address;
    return nullptr;
}

} // namespace scrivola
