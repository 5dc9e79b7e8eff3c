// The machine's floor for the player's GL start: a bare program that makes a surfaceless GL ES 2.0
// context, compiles and links one program, draws with it and reads a pixel back, then says "ready".
// BenchPlayerStartup times it beside the player's launch.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <utility>

namespace
{
// Returns true only when every EGL step succeeds, the program links and the read pixel's blue
// channel is above 100.
bool RunGLFloor()
{
    EGLDisplay display = EGL_NO_DISPLAY;
    // Without this extension the display stays EGL_NO_DISPLAY and the function returns false.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    // A pbuffer-capable ES 2.0 config with 8-bit red, green and blue.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0)
        return false;
    // A 16×16 pbuffer is enough, since only one pixel is read back.
    const EGLint surfaceAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return false;
    const char* vertexText = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fragmentText = "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }";
    const GLuint program = glCreateProgram();
    // Compile status is not queried; a shader that failed to compile makes the link fail, and only
    // the link is checked.
    for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexText}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentText}})
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glUseProgram(program);
    // One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole clip square, so pixel
    // (0,0) is drawn.
    const float triangle[] = {-1, -1, 3, -1, -1, 3};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
    glEnableVertexAttribArray(0);
    // Blue 0.6 becomes 153 in an 8-bit channel, which passes the check for more than 100.
    glUniform4f(glGetUniformLocation(program, "c"), 0.2f, 0.4f, 0.6f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The context is released and the display terminated before the result is returned.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(display);
    return linked && pixel[2] > 100;
}

} // namespace

int main()
{
    // Exits with 1 on any failure. Otherwise it prints ready and flushes at once, so a reader of
    // stdout sees it without waiting for exit.
    if (!RunGLFloor())
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return 0;
}
