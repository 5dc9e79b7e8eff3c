/*
 * Fills a table of GL function pointers through a caller-supplied loader and checks that the
 * entries the engine cannot do without were found. LoadFunctions resets the table and loads the
 * core names. It then reads the extension string through the GetString it just loaded and keeps an
 * extension entry point only when ExtensionListContains finds it advertised. On OpenGL ES 2.0 it
 * also loads the entries listed by the ES 2.0 macros.
 */
#include "Kits/Host/HostGL.h"
#include <cstring>

namespace HostGL
{
template <typename T>
static void Load(T& slot, ProcLoader loader, const char* name)
{
    slot = reinterpret_cast<T>(loader(name));
}

bool Functions::IsComplete() const
{
    // BindFramebuffer, DiscardFramebufferEXT and the ES 2.0 entries are optional and take no part
    // in this test.
    return GetError && GetString && GetIntegerv && Viewport && Scissor && Enable && Disable && ClearColor &&
           ClearDepthf && ClearStencil && Clear && ColorMask && DepthMask && StencilMask && PixelStorei &&
           ReadPixels && Finish && Flush;
}

bool LoadFunctions(Functions& out, int apiLevel, ProcLoader loader)
{
    // Cleared first, so no pointer from an earlier context survives, even when the loader is null.
    out = Functions();
    if (!loader)
        return false;
    Load(out.GetError, loader, "glGetError");
    Load(out.GetString, loader, "glGetString");
    Load(out.GetIntegerv, loader, "glGetIntegerv");
    Load(out.Viewport, loader, "glViewport");
    Load(out.Scissor, loader, "glScissor");
    Load(out.Enable, loader, "glEnable");
    Load(out.Disable, loader, "glDisable");
    Load(out.ClearColor, loader, "glClearColor");
    Load(out.ClearDepthf, loader, "glClearDepthf");
    Load(out.ClearStencil, loader, "glClearStencil");
    Load(out.Clear, loader, "glClear");
    Load(out.ColorMask, loader, "glColorMask");
    Load(out.DepthMask, loader, "glDepthMask");
    Load(out.StencilMask, loader, "glStencilMask");
    Load(out.PixelStorei, loader, "glPixelStorei");
    Load(out.ReadPixels, loader, "glReadPixels");
    Load(out.Finish, loader, "glFinish");
    Load(out.Flush, loader, "glFlush");
    Load(out.BindFramebuffer, loader, apiLevel >= 2 ? "glBindFramebuffer" : "glBindFramebufferOES");

    // Loaders may hand out stubs for names the context does not offer: only trust
    // extension entry points the context advertises.
    const char* extensions = out.GetString ? reinterpret_cast<const char*>(out.GetString(kExtensions)) : nullptr;
    if (ExtensionListContains(extensions, "GL_EXT_discard_framebuffer"))
        Load(out.DiscardFramebufferEXT, loader, "glDiscardFramebufferEXT");
    if (apiLevel < 2 && !ExtensionListContains(extensions, "GL_OES_framebuffer_object"))
        out.BindFramebuffer = nullptr;
    if (apiLevel >= 2)
    {
#define QUARN_HOSTGL_LOAD_ENTRY(ret, member, symbol, params) Load(out.member, loader, symbol);
#define QUARN_HOSTGL_LOAD_OES_ENTRY(ret, member, symbol, params, extension)                                          \
    if (ExtensionListContains(extensions, extension))                                                                  \
        Load(out.member, loader, symbol);
        QUARN_HOSTGL_ES20_ENTRIES(QUARN_HOSTGL_LOAD_ENTRY)
        QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_HOSTGL_LOAD_OES_ENTRY)
#undef QUARN_HOSTGL_LOAD_ENTRY
#undef QUARN_HOSTGL_LOAD_OES_ENTRY
    }
    return out.IsComplete();
}

bool ExtensionListContains(const char* extensions, const char* name)
{
    // A match needs a space or the string's edge on both sides. Example: in "GL_OES_foo_bar
    // GL_OES_foo", GL_OES_foo first hits offset 0, which is rejected because "_" follows. The
    // search resumes at offset 10 and accepts offset 15, bounded by a space and the end.
    if (!extensions || !name || !*name)
        return false;
    const size_t len = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += len)
    {
        const bool startOk = p == extensions || p[-1] == ' ';
        const bool endOk = p[len] == '\0' || p[len] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}
}
