// Script methods of 2D texts and polylines, run through a script host double.
#include "Element2DTestSupport.h"

#include "ScriptHost.h"
#include "cMatrix3D.h"

#include <cstring>
#include <map>
#include <memory>
#include <variant>

using namespace elem2dtest;

namespace {

using Value = std::variant<std::monostate, int64_t, double, std::string, cMatrix3D>;

// A call with its arguments (position 2 on) and the values the method pushed.
class FakeCall : public cScriptCall, public cText2DScriptValues {
public:
  explicit FakeCall(std::vector<Value> arguments) : arguments(std::move(arguments)) {}
  // The element itself counts as position 1, so a call without arguments answers 1 and one with a
  // single argument answers 2.
  int Top() override { return int(arguments.size()) + 1; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int position) override
  {
    // Only an exact integer passes. A double such as 2.5 is refused rather than rounded.
    if (auto *v = std::get_if<int64_t>(&At(position)))
      return *v;
    return Error("integer expected");
  }
  std::optional<std::string> ArgString(int position) override
  {
    if (auto *v = std::get_if<std::string>(&At(position)))
      return *v;
    Error("string expected");
    return std::nullopt;
  }
  std::optional<double> ArgNumber(int position) override
  {
    if (auto *v = std::get_if<double>(&At(position)))
      return *v;
    // Integers are widened here, so the step that sets the font size with int64_t(12) reads 12.0,
    // while a string still falls through to the error.
    if (auto *v = std::get_if<int64_t>(&At(position)))
      return double(*v);
    Error("number expected");
    return std::nullopt;
  }
  // Atoms, nils and list iterators are all kept as an empty value: the number of results stays
  // right, but a test can't tell the three apart.
  void PushAtom(cAtom *) override { results.emplace_back(); }
  void PushNil() override { results.emplace_back(); }
  void PushInteger(int64_t value) override { results.emplace_back(value); }
  void PushListIterator(cAtom *) override { results.emplace_back(); }
  void PushNumber(double value) override { results.emplace_back(value); }
  void PushString(const std::string &text) override { results.emplace_back(text); }
  void PushMat3(const cMatrix3D &matrix) override { results.emplace_back(matrix); }
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }

  std::vector<Value> results;
  std::string error;

private:
  // Positions below 2 or past the last argument read as the empty value, so the Arg methods report
  // their usual error instead of indexing outside the vector. The empty value is static because a
  // reference to it is returned.
  const Value &At(int position)
  {
    static const Value none;
    return position >= 2 && size_t(position - 2) < arguments.size() ? arguments[size_t(position - 2)] : none;
  }
  std::nullopt_t Error(const std::string &message)
  {
    error = message;
    return std::nullopt;
  }
  std::vector<Value> arguments;
};

// Keeps the function a method lookup pushes, so the test can call it.
class FakeHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction f, int id) override
  {
    function = f;
    methodId = id;
    return 1;
  }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *name) override
  {
    defaultName = name;
    // A name that ends up with the common methods leaves no function behind, which is how Call
    // tells the two routes apart.
    function = nullptr;
    return 1;
  }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *) override { return 0; }

  ScriptMethodFunction function = nullptr;
  int methodId = 0;
  std::string defaultName;
};

class Element2DScript : public Element2DTest {
protected:
  // The host is a member of the fixture, so the previous one has to be put back before the fixture
  // is destroyed, or the global pointer would dangle.
  void SetUp() override { old = SetScriptHost(&host); }
  void TearDown() override { SetScriptHost(old); }

  // Looks the method up on the element and calls it; answers the method's result.
  int Call(cAtom &element, const char *name, FakeCall &call)
  {
    // Forget the function of an earlier lookup; otherwise a lookup that pushes nothing would run
    // the previous method again.
    host.function = nullptr;
    EXPECT_EQ(element.LuaMethod(nullptr, name), 1);
    if (!host.function)
      return -100; // went to the common methods
    // The id from the lookup has to go back in with the call, as the host received function and id
    // as a pair.
    return host.function(element, call, host.methodId);
  }

  FakeHost host;
  cScriptHost *old = nullptr;
};

} // namespace

TEST_F(Element2DScript, TextMethodsReadAndChangeTheText)
{
  cLogFont *font = new cLogFont;
  font->lfWeight = 700;
  font->lfItalic = 1;
  font->lfPitchAndFamily = 18;
  cFontTable::Add(font);
  const cVertex2D at = V(5, 6);
  std::unique_ptr<cAtomText2D> text(NewText2D(1, &at, nullptr, 0x102, font)); // 10 points at scale 1
  // Changed only after the text was made, so the first getFontSize shows that reading the size
  // ignores the drawing scale, while the later setFontSize calls depend on it.
  Current2DScale = 2;

  struct Step {
    const char *method;
    std::vector<Value> arguments;
    int result;
    Value pushed; // monostate: nothing pushed
  };
  // The steps share one text and build on each other, so their order matters. Setting a size
  // divides by 2.5 and by the drawing scale, reading multiplies by 2.5 alone: 2.5 / 2.5 / 2 gives
  // a matrix scale of 0.5, which reads back as 1.25. A refused argument must leave the text as it
  // was, hence the getText after setText(5). The alignment 2 comes from the creation flags 0x102,
  // without the 0x100 bit.
  const Step steps[] = {
      {"getText", {}, 1, std::string("")},
      {"setText", {std::string("abc")}, 0, {}},
      {"getText", {}, 1, std::string("abc")},
      {"setText", {int64_t(5)}, cScriptCall::kScriptError, {}},
      {"getText", {}, 1, std::string("abc")},
      {"setText", {std::string("")}, 0, {}},
      {"getText", {}, 1, std::string("")},
      {"getFontSize", {}, 1, 10.0}, // the matrix scale × 2.5, whatever the drawing scale
      {"setFontSize", {int64_t(12)}, 0, {}},
      {"getFontSize", {}, 1, 6.0}, // 12 points at drawing scale 2: matrix scale 2.4
      {"setFontSize", {2.5}, 0, {}},
      {"getFontSize", {}, 1, 1.25},
      {"setFontSize", {std::string("big")}, cScriptCall::kScriptError, {}},
      {"getTextAlign", {}, 1, int64_t(2)},
      {"getFontStyle", {}, 1, std::string("bi")},
      {"getFontPitchAndFamily", {}, 1, int64_t(18)},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.method);
    FakeCall call(s.arguments);
    EXPECT_EQ(Call(*text, s.method, call), s.result) << call.error;
    // This covers setters and refused calls alike: neither may push anything.
    if (std::holds_alternative<std::monostate>(s.pushed)) {
      EXPECT_TRUE(call.results.empty());
    } else if (auto *number = std::get_if<double>(&s.pushed)) {
      ASSERT_EQ(call.results.size(), 1u);
      EXPECT_NEAR(std::get<double>(call.results[0]), *number, 1e-5);
    } else {
      ASSERT_EQ(call.results.size(), 1u);
      // Variants are equal only if they hold the same alternative, so a number pushed as a double
      // doesn't match an expected integer.
      EXPECT_TRUE(call.results[0] == s.pushed);
    }
  }
  EXPECT_TRUE(text->text.empty());
}

TEST_F(Element2DScript, TextMatrixFontStylesAndOtherNames)
{
  cAtomText2D text;
  text.matrix = {1, 2, 3, 4, 5, 6};
  FakeCall call({});
  ASSERT_EQ(Call(text, "getMatrix", call), 1);
  const cMatrix3D &M = std::get<cMatrix3D>(call.results.at(0));
  // The six 2D values land in a 4 × 4 matrix: 1, 2 and 3, 4 start the first two groups of four,
  // the shift 5, 6 starts the last, and the rest is identity.
  const double expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  EXPECT_EQ(std::memcmp(M.m, expected, sizeof expected), 0);

  FakeCall none({});
  ASSERT_EQ(Call(text, "getFontPitchAndFamily", none), 1);
  EXPECT_TRUE(none.results.at(0) == Value(int64_t(34))); // no font yet

  struct Style {
    int32_t weight;
    uint8_t italic;
    const char *text;
  };
  // Bold begins just above weight 400: 400 gives no letter and 401 gives "b". Weight 100 with
  // italic gives "i" alone.
  for (const Style &s : {Style{400, 0, ""}, Style{401, 0, "b"}, Style{100, 1, "i"}}) {
    cLogFont *font = new cLogFont;
    font->lfWeight = s.weight;
    font->lfItalic = s.italic;
    cFontTable::Add(font);
    text.font = font;
    FakeCall styleCall({});
    ASSERT_EQ(Call(text, "getFontStyle", styleCall), 1);
    EXPECT_TRUE(styleCall.results.at(0) == Value(std::string(s.text))) << s.weight;
  }
  // A text without a font takes the table's head first.
  text.font = nullptr;
  FakeCall headCall({});
  // The answer doesn't matter here; the call is made for its side effect on the text's font.
  Call(text, "getFontStyle", headCall);
  EXPECT_EQ(text.font, cFontTable::head);

  FakeCall other({});
  EXPECT_EQ(Call(text, "getName", other), -100);
  EXPECT_EQ(host.defaultName, "getName");
}

TEST_F(Element2DScript, PolylineAnswersItsMarkerFlags)
{
  cAtomLine2D line;
  line.markerFlags = 6;
  FakeCall call({});
  ASSERT_EQ(Call(line, "getLineMarker", call), 1);
  EXPECT_TRUE(call.results.at(0) == Value(int64_t(6)));
  FakeCall other({});
  EXPECT_EQ(Call(line, "getText", other), -100); // only texts have it
  cAtomPolyg2D polygon;
  // No method runs on this route, so the call object of the check before can be used again.
  EXPECT_EQ(Call(polygon, "getLineMarker", other), -100);
}
