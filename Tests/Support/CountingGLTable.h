#pragma once
// A copy of the host's GL table whose every entry counts its calls, checks state-setting calls
// against a model of what GL already holds, and then forwards to the real entry. A call that sets
// a value GL holds already (a cap enabled twice, the same program bound again, an attribute
// pointer or uniform value repeated...) is recorded as redundant with its arguments.
// One table may be active at a time (GL entries are plain function pointers).
#include <map>
#include <string>
#include <vector>

#include "Kits/Host/HostGL.h"
#include "Kits/Host/HostGLES1.h"

// The entries of the GL table outside the ES 2.0 list.
#define QUARN_BASE_GL_ENTRIES(X)                                                                                       \
    X(GetError) X(GetString) X(GetIntegerv) X(Viewport) X(Scissor) X(Enable) X(Disable) X(ClearColor)                \
    X(ClearDepthf) X(ClearStencil) X(Clear) X(ColorMask) X(DepthMask) X(StencilMask) X(PixelStorei) X(ReadPixels)     \
    X(Finish) X(Flush) X(BindFramebuffer) X(DiscardFramebufferEXT)

// The entries of the ES 1.1 table (HostGLES1::Functions).
#define QUARN_GLES1_ENTRIES(X)                                                                                         \
    X(ActiveTexture) X(BindTexture) X(GenTextures) X(DeleteTextures) X(IsTexture) X(TexImage2D) X(TexSubImage2D)      \
    X(CompressedTexImage2D) X(CopyTexSubImage2D) X(TexParameteri) X(TexParameterf) X(GetTexParameteriv) X(BlendFunc)  \
    X(DepthFunc) X(CullFace) X(FrontFace) X(PolygonOffset) X(StencilFunc) X(StencilOp) X(Hint) X(DrawArrays)          \
    X(DrawElements) X(GenBuffers) X(DeleteBuffers) X(BindBuffer) X(BufferData) X(GetFloatv) X(IsEnabled) X(AlphaFunc) \
    X(MatrixMode) X(LoadIdentity) X(LoadMatrixf) X(Lightf) X(Lightfv) X(GetLightfv) X(LightModelf) X(LightModelfv)    \
    X(Materialf) X(Materialfv) X(GetMaterialfv) X(Color4f) X(Fogf) X(Fogfv) X(Fogx) X(TexEnvi) X(TexEnvf) X(TexEnvfv) \
    X(GetTexEnviv) X(GetTexEnvfv) X(ClientActiveTexture) X(EnableClientState) X(DisableClientState) X(VertexPointer)  \
    X(NormalPointer) X(ColorPointer) X(TexCoordPointer) X(GenFramebuffers) X(DeleteFramebuffers)                      \
    X(FramebufferTexture2D) X(FramebufferRenderbuffer) X(CheckFramebufferStatus) X(GenRenderbuffers)                  \
    X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage) X(GetRenderbufferParameteriv)                   \
    X(GenerateMipmap) X(GenVertexArrays) X(BindVertexArray) X(DeleteVertexArrays)

// One logged call, ready to be issued again through any table with the arguments it had.
struct RecordedGLCall
{
    void (*replay)(const HostGL::Functions& table, const double* args);
    std::vector<double> args;
    std::string entry;
};

class CountingGLTable
{
public:
    explicit CountingGLTable(const HostGL::Functions& real);
    // Counts an ES 1.1 device's calls too: both tables feed one log and one model of GL state.
    CountingGLTable(const HostGL::Functions& real, const HostGLES1::Functions& real1);
    ~CountingGLTable();
    CountingGLTable(const CountingGLTable&) = delete;
    CountingGLTable& operator=(const CountingGLTable&) = delete;

    // The table to hand to the code under test.
    const HostGL::Functions& Table() const { return m_Table; }
    const HostGLES1::Functions& Table1() const { return m_Table1; }

    // Clears counts and the redundant-call list; the model of GL state is kept.
    void ResetCounts();
    int Count(const std::string& entry) const;
    int TotalCalls() const;
    const std::vector<std::string>& RedundantCalls() const { return m_Redundant; }
    // Every call recorded since the last reset, in order (entry names only).
    const std::vector<std::string>& CallLog() const { return m_Log; }
    // The arguments of each logged call (pointers as addresses).
    const std::vector<std::vector<double>>& ArgumentLog() const { return m_Arguments; }
    // The logged calls since the last reset, replayable (for measuring what the calls alone cost);
    // ES 1.1 calls are left out.
    std::vector<RecordedGLCall> Recording() const;

    // Internal: called by the generated wrappers.
    void Note(const char* entry, const std::vector<double>& args, const void* data);
    const HostGL::Functions& Real() const { return m_Real; }
    const HostGLES1::Functions& Real1() const { return m_Real1; }
    void NoteReplay(void (*replay)(const HostGL::Functions&, const double*)) { m_Replays.push_back(replay); }

private:
    void SetState(const std::string& key, const std::vector<double>& value, const char* entry,
                  const std::vector<double>& args);
    void ForgetPrefix(const std::string& prefix);
    // The fixed-function state of ES 1.1; false when the entry is not one of its setters.
    bool NoteFixedFunction(const std::string& name, const std::vector<double>& args, const void* data);
    std::vector<double> Floats(const void* data, int count) const;

    HostGL::Functions m_Real;
    HostGL::Functions m_Table;
    HostGLES1::Functions m_Real1;
    HostGLES1::Functions m_Table1;
    std::map<std::string, int> m_Counts;
    std::vector<std::string> m_Redundant;
    std::vector<std::string> m_Log;
    std::vector<std::vector<double>> m_Arguments;
    std::vector<void (*)(const HostGL::Functions&, const double*)> m_Replays;
    std::map<std::string, std::vector<double>> m_Model;
    double m_ActiveUnit = 0;
    double m_Program = 0;
    double m_VertexArray = 0;
    double m_ArrayBuffer = 0;
    double m_MatrixMode = double(HostGLES1::kModelview);
    double m_ClientUnit = double(HostGLES1::kTexture0);
};

// A table whose entries do nothing and answer zero (for measuring the cost of the calls alone).
// GetIntegerv and GetString forward to the given table so queries still work.
HostGL::Functions MakeNoOpGLTable(const HostGL::Functions& queries);
