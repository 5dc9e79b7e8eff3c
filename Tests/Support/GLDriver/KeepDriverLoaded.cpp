// Linked into the GL test binaries of the sanitized builds only. The OpenGL ES driver is loaded
// when a display is initialised and unloaded when the last one is terminated; the GL tests make and
// end displays many times. Once unloaded, whatever the driver allocated for itself and still holds
// from its own globals shows as leaked from an "<unknown module>", which no suppression can name
// without hiding everything else in an unloaded library. Kept loaded, its frames carry the driver's
// library names (scripts/lsan-gl-driver.supp) and its globals stay visible to the leak checker.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>

namespace
{
bool IsGraphicsDriver(const char* path)
{
    for (const char* part : {"/dri/", "_dri.so", "libgallium", "libEGL_mesa", "libglapi", "libLLVM"})
        if (std::strstr(path, part))
            return true;
    return false;
}
} // namespace

extern "C" int dlclose(void* handle)
{
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && IsGraphicsDriver(map->l_name))
        return 0;
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next ? next(handle) : -1;
}
