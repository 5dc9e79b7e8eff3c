/*
 * Fills the OpenGL ES 1.1 function table from a context's loader. LoadFunctions first clears the
 * table. It then resolves each core entry by its GL symbol name through Load. The OES framebuffer
 * and vertex-array groups are added only when the context's extension string names their
 * extension. The result is what IsComplete says about the core entries alone, so a context without
 * those extensions can still load successfully.
 */
#include "Kits/Host/HostGLES1.h"

namespace HostGLES1
{
// T is deduced from the slot, so this one template serves every signature in the table; the
// loader's untyped result is cast to the slot's own function-pointer type.
template <typename T>
static void Load(T& slot, HostGL::ProcLoader loader, const char* name)
{
    // A name the loader cannot resolve leaves the slot null; nothing reports it here, and
    // IsComplete catches the gap afterwards.
    slot = reinterpret_cast<T>(loader(name));
}

// Core entries only: the framebuffer family (GenerateMipmap included) and the vertex-array entries
// are left out, so their absence never makes the table incomplete.
bool Functions::IsComplete() const
{
    // A single null among these pointers makes the whole table incomplete; Fogf, Fogfv and Fogx
    // are all required, not just one of them.
    return ActiveTexture && BindTexture && GenTextures && DeleteTextures && IsTexture && TexImage2D &&
           TexSubImage2D && CompressedTexImage2D && CopyTexSubImage2D && TexParameteri && TexParameterf && GetTexParameteriv && BlendFunc &&
           DepthFunc && CullFace && FrontFace && PolygonOffset && StencilFunc && StencilOp &&
           Hint && DrawArrays && DrawElements && GenBuffers && DeleteBuffers && BindBuffer &&
           BufferData && GetFloatv && IsEnabled && AlphaFunc && MatrixMode && LoadIdentity &&
           LoadMatrixf && Lightf && Lightfv && GetLightfv && LightModelf && LightModelfv &&
           Materialf && Materialfv && GetMaterialfv && Color4f && Fogf && Fogfv &&
           Fogx && TexEnvi && TexEnvf && TexEnvfv && GetTexEnviv && GetTexEnvfv &&
           ClientActiveTexture && EnableClientState && DisableClientState && VertexPointer && NormalPointer && ColorPointer &&
           TexCoordPointer;
}

// Returns false either with no loader or when any core entry stayed null; in both cases out is
// still overwritten, so the caller's previous table is gone.
bool LoadFunctions(Functions& out, HostGL::ProcLoader loader, const char* extensions)
{
    // Clearing first means a reload over an older table never keeps pointers from another context,
    // and the extension slots stay null when their extension is absent.
    out = Functions();
    // With no loader the table stays all null and false is returned without any lookup.
    if (!loader)
        return false;
    // Lookups continue past a miss; every core name is tried, and the single verdict comes from
    // IsComplete at the end.
    Load(out.ActiveTexture, loader, "glActiveTexture");
    Load(out.BindTexture, loader, "glBindTexture");
    Load(out.GenTextures, loader, "glGenTextures");
    Load(out.DeleteTextures, loader, "glDeleteTextures");
    Load(out.IsTexture, loader, "glIsTexture");
    Load(out.TexImage2D, loader, "glTexImage2D");
    Load(out.TexSubImage2D, loader, "glTexSubImage2D");
    Load(out.CompressedTexImage2D, loader, "glCompressedTexImage2D");
    Load(out.CopyTexSubImage2D, loader, "glCopyTexSubImage2D");
    Load(out.TexParameteri, loader, "glTexParameteri");
    Load(out.TexParameterf, loader, "glTexParameterf");
    Load(out.GetTexParameteriv, loader, "glGetTexParameteriv");
    Load(out.BlendFunc, loader, "glBlendFunc");
    Load(out.DepthFunc, loader, "glDepthFunc");
    Load(out.CullFace, loader, "glCullFace");
    Load(out.FrontFace, loader, "glFrontFace");
    Load(out.PolygonOffset, loader, "glPolygonOffset");
    Load(out.StencilFunc, loader, "glStencilFunc");
    Load(out.StencilOp, loader, "glStencilOp");
    Load(out.Hint, loader, "glHint");
    Load(out.DrawArrays, loader, "glDrawArrays");
    Load(out.DrawElements, loader, "glDrawElements");
    Load(out.GenBuffers, loader, "glGenBuffers");
    Load(out.DeleteBuffers, loader, "glDeleteBuffers");
    Load(out.BindBuffer, loader, "glBindBuffer");
    Load(out.BufferData, loader, "glBufferData");
    Load(out.GetFloatv, loader, "glGetFloatv");
    Load(out.IsEnabled, loader, "glIsEnabled");
    Load(out.AlphaFunc, loader, "glAlphaFunc");
    Load(out.MatrixMode, loader, "glMatrixMode");
    Load(out.LoadIdentity, loader, "glLoadIdentity");
    Load(out.LoadMatrixf, loader, "glLoadMatrixf");
    Load(out.Lightf, loader, "glLightf");
    Load(out.Lightfv, loader, "glLightfv");
    Load(out.GetLightfv, loader, "glGetLightfv");
    Load(out.LightModelf, loader, "glLightModelf");
    Load(out.LightModelfv, loader, "glLightModelfv");
    Load(out.Materialf, loader, "glMaterialf");
    Load(out.Materialfv, loader, "glMaterialfv");
    Load(out.GetMaterialfv, loader, "glGetMaterialfv");
    Load(out.Color4f, loader, "glColor4f");
    Load(out.Fogf, loader, "glFogf");
    Load(out.Fogfv, loader, "glFogfv");
    Load(out.Fogx, loader, "glFogx");
    Load(out.TexEnvi, loader, "glTexEnvi");
    Load(out.TexEnvf, loader, "glTexEnvf");
    Load(out.TexEnvfv, loader, "glTexEnvfv");
    Load(out.GetTexEnviv, loader, "glGetTexEnviv");
    Load(out.GetTexEnvfv, loader, "glGetTexEnvfv");
    Load(out.ClientActiveTexture, loader, "glClientActiveTexture");
    Load(out.EnableClientState, loader, "glEnableClientState");
    Load(out.DisableClientState, loader, "glDisableClientState");
    Load(out.VertexPointer, loader, "glVertexPointer");
    Load(out.NormalPointer, loader, "glNormalPointer");
    Load(out.ColorPointer, loader, "glColorPointer");
    Load(out.TexCoordPointer, loader, "glTexCoordPointer");
    // Loaders may hand out stubs for names the context does not offer: only trust extension
    // entry points the context advertises.
    if (HostGL::ExtensionListContains(extensions, "GL_OES_framebuffer_object"))
    {
        // Each entry here is looked up under its OES-suffixed name and stored in the unsuffixed
        // slot, so callers use the same members as with a core framebuffer API. GenerateMipmap is
        // loaded only together with this family.
        Load(out.GenFramebuffers, loader, "glGenFramebuffersOES");
        Load(out.DeleteFramebuffers, loader, "glDeleteFramebuffersOES");
        Load(out.FramebufferTexture2D, loader, "glFramebufferTexture2DOES");
        Load(out.FramebufferRenderbuffer, loader, "glFramebufferRenderbufferOES");
        Load(out.CheckFramebufferStatus, loader, "glCheckFramebufferStatusOES");
        Load(out.GenRenderbuffers, loader, "glGenRenderbuffersOES");
        Load(out.DeleteRenderbuffers, loader, "glDeleteRenderbuffersOES");
        Load(out.BindRenderbuffer, loader, "glBindRenderbufferOES");
        Load(out.RenderbufferStorage, loader, "glRenderbufferStorageOES");
        Load(out.GetRenderbufferParameteriv, loader, "glGetRenderbufferParameterivOES");
        Load(out.GenerateMipmap, loader, "glGenerateMipmapOES");
    }
    // The three vertex-array entries are loaded as a group; HasVertexArrayObjects needs all three.
    if (HostGL::ExtensionListContains(extensions, "GL_OES_vertex_array_object"))
    {
        Load(out.GenVertexArrays, loader, "glGenVertexArraysOES");
        Load(out.BindVertexArray, loader, "glBindVertexArrayOES");
        Load(out.DeleteVertexArrays, loader, "glDeleteVertexArraysOES");
    }
    // Missing extension entries do not affect this result.
    return out.IsComplete();
}
}
