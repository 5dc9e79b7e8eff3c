/*
 * Wraps the entry points of a HostGL function table, and optionally a HostGLES1 table, so each
 * call is counted, logged with its arguments as doubles, fed into a keyed model of GL state and
 * then forwarded to the real function. The model m_Model maps keys such as "cap:<cap>" or
 * "tex:<unit>:<target>" to the last value set, and setting a key to the value it already holds
 * appends a description to m_Redundant, which is how tests find redundant state changes. Calls
 * through the base table also store a replay function, so Recording can issue them again against
 * another table. The wrappers reach their table only through gActive, which the latest constructor
 * sets. MakeNoOpGLTable builds a table that does nothing except answer queries.
 */
#include "Tests/Support/CountingGLTable.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <utility>

using namespace HostGL;

namespace
{
// Wrappers are plain function pointers with no context, so they find their table through this
// global; the most recently constructed table receives every call.
CountingGLTable* gActive = nullptr;

// A pointer becomes its address as a double, so all arguments fit one vector<double>.
template <typename T>
double ToDouble(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return double(reinterpret_cast<uintptr_t>(value));
    else
        return double(value);
}

// The fold in Call runs in argument order, so data ends up holding the last pointer-typed
// argument, such as a float array or a name array.
template <typename T>
void KeepPointer(const void*& last, T value)
{
    if constexpr (std::is_pointer_v<T>)
        last = reinterpret_cast<const void*>(value);
}

template <typename T>
T FromDouble(double value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(value));
    else
        return T(value);
}

// Pulls the owning table type out of a member pointer, so Call knows which real table to forward
// to.
template <typename M>
struct MemberOf;
template <typename C, typename M>
struct MemberOf<M C::*>
{
    using Table = C;
};

// Each specialisation returns the active table's real copy of that table type.
template <typename Table>
const Table& RealTable();
template <>
const HostGL::Functions& RealTable<HostGL::Functions>()
{
    return gActive->Real();
}
template <>
const HostGLES1::Functions& RealTable<HostGLES1::Functions>()
{
    return gActive->Real1();
}

template <typename F>
struct Wrap;
template <typename R, typename... A>
struct Wrap<R (*)(A...)>
{
    // Member is the function-pointer member and Name is the entry's name without the "gl" prefix;
    // the call is logged and modelled before the real function runs.
    template <auto Member, const char* Name>
    static R Call(A... a)
    {
        std::vector<double> args;
        args.reserve(sizeof...(A));
        (args.push_back(ToDouble(a)), ...);
        const void* data = nullptr;
        (KeepPointer(data, a), ...);
        gActive->Note(Name, args, data);
        using Table = typename MemberOf<decltype(Member)>::Table;
        // GLES1 calls push a null replay so m_Replays stays aligned index for index with m_Log and
        // m_Arguments.
        if constexpr (std::is_same_v<Table, HostGL::Functions>)
            gActive->NoteReplay(&Replay<Member>);
        else
            gActive->NoteReplay(nullptr);
        // Forwards the original arguments, not the double copies.
        return (RealTable<Table>().*Member)(a...);
    }
    // Issues a logged call again through another table with the logged arguments (addresses
    // survive the trip through double: user-space addresses have fewer than 53 bits).
    template <auto Member>
    static void Replay(const HostGL::Functions& table, const double* args)
    {
        // Pointer arguments replay as the logged address, so the memory behind them must still be
        // valid when the replay runs.
        ReplayWith<Member>(table, args, std::index_sequence_for<A...>());
    }
    template <auto Member, size_t... I>
    static void ReplayWith(const HostGL::Functions& table, const double* args, std::index_sequence<I...>)
    {
        (table.*Member)(FromDouble<A>(args[I])...);
    }
    template <auto Member>
    static R Nothing(A...)
    {
        // Non-void entries return a value-initialised R, zero or null.
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

// Each entry gets a constexpr char array holding its member name, which gives Call a const char*
// template argument; GLES1 names use the kName1 prefix so entries present in both tables do not
// collide.
#define QUARN_NAME(member) constexpr char kName##member[] = #member;
#define QUARN_NAME_ES20(ret, member, symbol, params) QUARN_NAME(member)
#define QUARN_NAME_OES(ret, member, symbol, params, extension) QUARN_NAME(member)
QUARN_BASE_GL_ENTRIES(QUARN_NAME)
QUARN_HOSTGL_ES20_ENTRIES(QUARN_NAME_ES20)
QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_NAME_OES)
#define QUARN_NAME_ES1(member) constexpr char kName1##member[] = #member;
QUARN_GLES1_ENTRIES(QUARN_NAME_ES1)

std::string Hex(double v)
{
    // The value is truncated to an unsigned integer before printing.
    std::ostringstream s;
    s << "0x" << std::hex << uint64_t(v);
    return s.str();
}

std::string Describe(const char* entry, const std::vector<double>& args)
{
    std::ostringstream s;
    s << "gl" << entry << "(";
    for (size_t i = 0; i < args.size(); ++i)
        s << (i ? ", " : "") << (args[i] >= 0x100 && args[i] == double(uint64_t(args[i])) ? Hex(args[i]) : std::to_string(args[i]));
    s << ")";
    return s.str();
}

std::string Key(const char* prefix, double a)
{
    // Truncates to int64 so keys hold integer text; Key("tex", 1, 5) gives "tex:1:5".
    return std::string(prefix) + ":" + std::to_string(int64_t(a));
}

std::string Key(const char* prefix, double a, double b)
{
    return Key(prefix, a) + ":" + std::to_string(int64_t(b));
}
}

// Starts from a copy of the real table and replaces only the entries that are non-null, so missing
// entry points stay null in m_Table.
CountingGLTable::CountingGLTable(const HostGL::Functions& real) : m_Real(real), m_Table(real)
{
    gActive = this;
#define QUARN_WRAP(member)                                                                                             \
    if (m_Real.member)                                                                                                 \
        m_Table.member = &Wrap<decltype(m_Real.member)>::Call<&HostGL::Functions::member, kName##member>;
#define QUARN_WRAP_ES20(ret, member, symbol, params) QUARN_WRAP(member)
#define QUARN_WRAP_OES(ret, member, symbol, params, extension) QUARN_WRAP(member)
    QUARN_BASE_GL_ENTRIES(QUARN_WRAP)
    QUARN_HOSTGL_ES20_ENTRIES(QUARN_WRAP_ES20)
    QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_WRAP_OES)
}

// The GLES1 entries are wrapped the same way, on top of the base table's wrapping.
CountingGLTable::CountingGLTable(const HostGL::Functions& real, const HostGLES1::Functions& real1)
    : CountingGLTable(real)
{
    m_Real1 = real1;
    m_Table1 = real1;
#define QUARN_WRAP_ES1(member)                                                                                         \
    if (m_Real1.member)                                                                                                \
        m_Table1.member = &Wrap<decltype(m_Real1.member)>::Call<&HostGLES1::Functions::member, kName1##member>;
    QUARN_GLES1_ENTRIES(QUARN_WRAP_ES1)
}

CountingGLTable::~CountingGLTable()
{
    // Only clears gActive if it still points here, so destroying an older table does not unhook a
    // newer one.
    if (gActive == this)
        gActive = nullptr;
}

void CountingGLTable::ResetCounts()
{
    // m_Model is kept, so redundancy is still detected against state set before the reset.
    m_Counts.clear();
    m_Redundant.clear();
    m_Log.clear();
    m_Arguments.clear();
    m_Replays.clear();
}

std::vector<RecordedGLCall> CountingGLTable::Recording() const
{
    std::vector<RecordedGLCall> calls;
    // Only calls with a replay function are returned, so GLES1 calls are left out.
    for (size_t i = 0; i < m_Replays.size() && i < m_Arguments.size(); ++i)
        if (m_Replays[i])
            calls.push_back({m_Replays[i], m_Arguments[i], m_Log[i]});
    return calls;
}

int CountingGLTable::Count(const std::string& entry) const
{
    // Entries are named without "gl"; one never called counts 0.
    auto found = m_Counts.find(entry);
    return found == m_Counts.end() ? 0 : found->second;
}

int CountingGLTable::TotalCalls() const
{
    int total = 0;
    for (const auto& entry : m_Counts)
        total += entry.second;
    return total;
}

void CountingGLTable::SetState(const std::string& key, const std::vector<double>& value, const char* entry,
                               const std::vector<double>& args)
{
    // Only value is compared, and args serve only the description; the first set of a key is never
    // redundant.
    auto found = m_Model.find(key);
    if (found != m_Model.end() && found->second == value)
        m_Redundant.push_back(Describe(entry, args));
    m_Model[key] = value;
}

void CountingGLTable::ForgetPrefix(const std::string& prefix)
{
    // lower_bound gives the first key not below the prefix, and keys sharing the prefix follow it
    // in sorted order, so erasing stops at the first key that does not match.
    for (auto it = m_Model.lower_bound(prefix); it != m_Model.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = m_Model.erase(it);
}

void CountingGLTable::Note(const char* entry, const std::vector<double>& a, const void* data)
{
    // Counting and logging happen for every call; fixed-function entries are tried first and, when
    // handled, skip the rest.
    ++m_Counts[entry];
    m_Log.push_back(entry);
    m_Arguments.push_back(a);
    const std::string name(entry);
    // Stores the whole argument list as the value.
    auto whole = [&](const std::string& key) { SetState(key, a, entry, a); };
    if (NoteFixedFunction(name, a, data))
        return;
    if (name == "Enable" || name == "Disable")
        SetState(Key("cap", a[0]), {name == "Enable" ? 1.0 : 0.0}, entry, a);
    else if (name == "BlendFuncSeparate" || name == "DepthFunc" || name == "DepthMask" || name == "ColorMask" ||
             name == "CullFace" || name == "FrontFace" || name == "PolygonOffset" || name == "Viewport" ||
             name == "Scissor" || name == "ClearColor" || name == "ClearDepthf" || name == "ClearStencil" ||
             name == "StencilMask" || name == "StencilFunc" || name == "StencilOp")
        whole(name);
    else if (name == "StencilFuncSeparate" || name == "StencilOpSeparate")
        whole(Key(entry, a[0]));
    else if (name == "PixelStorei")
        SetState(Key("pixelstore", a[0]), {a[1]}, entry, a);
    else if (name == "ActiveTexture")
    {
        SetState("active", a, entry, a);
        // Kept so texture bindings and texture environment keys are per unit.
        m_ActiveUnit = a[0];
    }
    else if (name == "BindTexture")
        SetState(Key("tex", m_ActiveUnit, a[0]), {a[1]}, entry, a);
    else if (name == "TexParameteri" || name == "TexParameterf")
    {
        // Parameters belong to the texture, not the unit: after binding 5, setting a parameter,
        // binding 6 and setting it again, the keys texparam:5:p and texparam:6:p differ, so the
        // second set is not redundant; -1 stands for an unknown binding.
        auto bound = m_Model.find(Key("tex", m_ActiveUnit, a[0]));
        const double texture = bound == m_Model.end() ? -1 : bound->second[0];
        SetState(Key("texparam", texture, a[1]), {a[2]}, entry, a);
    }
    else if (name == "UseProgram")
    {
        SetState("program", a, entry, a);
        m_Program = a[0];
    }
    else if (name == "LinkProgram" || name == "DeleteProgram")
        ForgetPrefix(Key("u", a[0]) + ":");
    else if (name == "BindBuffer")
    {
        // The array-buffer binding is global; any other target is treated as the element buffer,
        // stored per vertex array.
        if (a[0] == double(GLES2::kArrayBuffer))
        {
            SetState("arraybuffer", {a[1]}, entry, a);
            // Kept so VertexAttribPointer records which buffer the pointer refers to.
            m_ArrayBuffer = a[1];
        }
        else
            SetState(Key("elementbuffer", m_VertexArray), {a[1]}, entry, a);
    }
    else if (name == "BindFramebuffer")
        SetState("framebuffer", {a[1]}, entry, a);
    else if (name == "BindVertexArrayOES")
    {
        SetState("vertexarray", a, entry, a);
        m_VertexArray = a[0];
    }
    else if (name == "EnableVertexAttribArray" || name == "DisableVertexAttribArray")
        SetState(Key("attrib", m_VertexArray, a[0]), {name == "EnableVertexAttribArray" ? 1.0 : 0.0}, entry, a);
    else if (name == "VertexAttribPointer")
    {
        std::vector<double> value = a;
        // With the bound buffer appended, the same pointer arguments under another buffer count as
        // a new value.
        value.push_back(m_ArrayBuffer);
        SetState(Key("pointer", m_VertexArray, a[0]), value, entry, a);
    }
    else if (name.compare(0, 7, "Uniform") == 0)
    {
        // Vector forms store count times components floats read from data, so Uniform4fv with
        // count 2 stores 8 floats; other Uniform entries, or a null data pointer, store the
        // arguments after the location.
        int components = 0;
        size_t countIndex = 1;
        if (name == "Uniform1fv")
            components = 1;
        else if (name == "Uniform2fv")
            components = 2;
        else if (name == "Uniform3fv")
            components = 3;
        else if (name == "Uniform4fv")
            components = 4;
        else if (name == "UniformMatrix3fv")
            components = 9;
        else if (name == "UniformMatrix4fv")
            components = 16;
        std::vector<double> value;
        if (components && data)
        {
            const float* floats = static_cast<const float*>(data);
            const int count = int(a[countIndex]) * components;
            for (int i = 0; i < count; ++i)
                value.push_back(floats[i]);
        }
        else
            value.assign(a.begin() + 1, a.end());
        // Negative locations are not modelled.
        if (a[0] >= 0)
            SetState(Key("u", m_Program, a[0]), value, entry, a);
    }
    else if (name == "DeleteTextures" || name == "DeleteBuffers" || name == "DeleteVertexArraysOES")
    {
        // Deleted names unbind themselves; the model follows.
        const HostGL::Uint* names = static_cast<const HostGL::Uint*>(data);
        // a[0] is the name count; each deleted name found as the value of a texture, array-buffer,
        // element-buffer or vertex-array binding is reset to 0.
        for (int i = 0; names && i < int(a[0]); ++i)
            for (auto& state : m_Model)
            {
                const bool binding = state.first.compare(0, 4, "tex:") == 0 ||
                                     state.first == "arraybuffer" || state.first.compare(0, 14, "elementbuffer:") == 0 ||
                                     state.first == "vertexarray";
                if (binding && !state.second.empty() && state.second[0] == double(names[i]))
                    state.second[0] = 0;
            }
        // Keeps m_VertexArray and m_ArrayBuffer in step with the bindings the loop reset.
        if (name == "DeleteVertexArraysOES" && m_Model.count("vertexarray") && m_Model["vertexarray"][0] == 0)
            m_VertexArray = 0;
        if (name == "DeleteBuffers" && m_Model.count("arraybuffer"))
            m_ArrayBuffer = m_Model["arraybuffer"][0];
    }
}

std::vector<double> CountingGLTable::Floats(const void* data, int count) const
{
    std::vector<double> value;
    const float* floats = static_cast<const float*>(data);
    // Null data gives an empty vector.
    for (int i = 0; floats && i < count; ++i)
        value.push_back(floats[i]);
    return value;
}

bool CountingGLTable::NoteFixedFunction(const std::string& name, const std::vector<double>& a, const void* data)
{
    using namespace HostGLES1;
    const char* entry = name.c_str();
    // Texture matrices are keyed per unit; the key follows the matrix mode current at the time of
    // the call.
    const std::string matrixKey = m_MatrixMode == double(kTexture) ? Key("matrix", m_MatrixMode, m_ActiveUnit)
                                                                    : Key("matrix", m_MatrixMode);
    auto modelView = [&] {
        auto found = m_Model.find(Key("matrix", double(kModelview)));
        // Returns a copy, empty if no model-view matrix was ever set.
        return found == m_Model.end() ? std::vector<double>() : found->second;
    };
    auto capEnabled = [&](Enum cap) {
        auto found = m_Model.find(Key("cap", double(cap)));
        // True only if the cap was last enabled.
        return found != m_Model.end() && found->second[0] == 1.0;
    };
    // Checked before Note's general Enable handling, so the key becomes "cap:<cap>:<unit>".
    if ((name == "Enable" || name == "Disable") && a[0] == double(kTexture2D))
        // Texturing is switched per texture unit.
        SetState(Key("cap", a[0], m_ActiveUnit), {name == "Enable" ? 1.0 : 0.0}, entry, a);
    else if (name == "BlendFunc" || name == "AlphaFunc" || name == "MatrixMode" || name == "Color4f")
    {
        // These are stored whole under the entry name.
        SetState(name, a, entry, a);
        if (name == "MatrixMode")
            m_MatrixMode = a[0];
        if (name == "Color4f" && capEnabled(kColorMaterial))
        {
            // Colour material writes the current colour into the material.
            m_Model.erase(Key("material", double(kAmbient)));
            m_Model.erase(Key("material", double(kDiffuse)));
        }
    }
    else if (name == "Hint" || name == "LightModelf" || name == "Fogf")
        SetState(Key(entry, a[0]), {a[1]}, entry, a);
    else if (name == "LightModelfv" || name == "Fogfv")
        SetState(Key(entry, a[0]), Floats(data, 4), entry, a);
    else if (name == "LoadIdentity")
        SetState(matrixKey, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, entry, a);
    else if (name == "LoadMatrixf")
        SetState(matrixKey, Floats(data, 16), entry, a);
    else if (name == "Lightf")
        SetState(Key("light", a[0], a[1]), {a[2]}, entry, a);
    else if (name == "Lightfv")
    {
        // GL keeps positions and directions in eye space: the same vector under another
        // model-view matrix is another value.
        const bool eyeSpace = a[1] == double(kPosition) || a[1] == double(kSpotDirection);
        // A spot direction has three components and other light vectors four.
        std::vector<double> value = Floats(data, a[1] == double(kSpotDirection) ? 3 : 4);
        if (eyeSpace)
            for (double m : modelView())
                value.push_back(m);
        SetState(Key("light", a[0], a[1]), value, entry, a);
    }
    else if (name == "Materialf")
        SetState(Key("material", a[1]), {a[2]}, entry, a);
    else if (name == "Materialfv")
        SetState(Key("material", a[1]), Floats(data, 4), entry, a);
    else if (name == "TexEnvi" || name == "TexEnvf")
        SetState(Key("texenv", m_ActiveUnit, a[0]) + ":" + std::to_string(int64_t(a[1])), {a[2]}, entry, a);
    else if (name == "TexEnvfv")
        SetState(Key("texenv", m_ActiveUnit, a[0]) + ":" + std::to_string(int64_t(a[1])), Floats(data, 4), entry, a);
    else if (name == "ClientActiveTexture")
    {
        SetState("clientactive", a, entry, a);
        m_ClientUnit = a[0];
    }
    else if (name == "EnableClientState" || name == "DisableClientState")
    {
        // Only the texture-coordinate array is per client unit; other arrays use unit 0, and every
        // key is per vertex array.
        const double unit = a[0] == double(kTextureCoordArray) ? m_ClientUnit : 0;
        SetState(Key("client", m_VertexArray, a[0]) + ":" + std::to_string(int64_t(unit)),
                 {name == "EnableClientState" ? 1.0 : 0.0}, entry, a);
    }
    else if (name == "VertexPointer" || name == "NormalPointer" || name == "ColorPointer" || name == "TexCoordPointer")
    {
        // Keyed by entry, vertex array and client unit, with the bound array buffer appended to
        // the value.
        const double unit = name == "TexCoordPointer" ? m_ClientUnit : 0;
        std::vector<double> value = a;
        value.push_back(m_ArrayBuffer);
        SetState(Key(entry, m_VertexArray, unit), value, entry, a);
    }
    else if (name == "DrawArrays" || name == "DrawElements")
    {
        // A draw with a colour array leaves the current colour undefined, and colour material
        // copies the vertex colours into the material.
        auto colorArray = m_Model.find(Key("client", m_VertexArray, double(kColorArray)) + ":0");
        if (colorArray != m_Model.end() && colorArray->second[0] == 1.0)
        {
            m_Model.erase("Color4f");
            if (capEnabled(kColorMaterial))
            {
                m_Model.erase(Key("material", double(kAmbient)));
                m_Model.erase(Key("material", double(kDiffuse)));
            }
        }
    }
    else
        return false;
    return true;
}

HostGL::Functions MakeNoOpGLTable(const HostGL::Functions& queries)
{
    HostGL::Functions table;
// Each entry becomes Nothing, which ignores its arguments and returns a default value.
#define QUARN_NOOP(member) table.member = &Wrap<decltype(table.member)>::Nothing<&HostGL::Functions::member>;
#define QUARN_NOOP_ES20(ret, member, symbol, params) QUARN_NOOP(member)
#define QUARN_NOOP_OES(ret, member, symbol, params, extension) QUARN_NOOP(member)
    QUARN_BASE_GL_ENTRIES(QUARN_NOOP)
    QUARN_HOSTGL_ES20_ENTRIES(QUARN_NOOP_ES20)
    QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_NOOP_OES)
    table.GetIntegerv = queries.GetIntegerv;
    // Only these two queries reach a real implementation, so code that asks about the context
    // still gets answers.
    table.GetString = queries.GetString;
    return table;
}
