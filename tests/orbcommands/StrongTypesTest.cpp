// The type tags' strict conversion from WeakValue, and the options property record.
#include <orbcommands/StrongTypeProperty.h>
#include <orbcommands/StrongTypes.h>
#include <orbcommands/WeakValue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace OrbCommandsNamespace;

namespace {

using Ids = std::vector<std::uint64_t>;

// In the table below a row fills at most one of the four optionals, because a value has one kind
// and each tag takes only that kind. A row with all four empty is one that every tag must refuse.
struct ExtractCase {
    const char* what;
    std::shared_ptr<WeakValue> value;
    // What each tag extracts; nullopt where it must refuse.
    std::optional<bool> asBool;
    std::optional<int> asInt;
    std::optional<std::wstring> asText;
    std::optional<Ids> asIds;
};

// Runs one tag's Extract; on refusal the output must keep the sentinel it started with.
template <class Tag, class T>
void ExpectExtract(const char* tag, const ExtractCase& c, const std::optional<T>& expected,
                   const T& sentinel) {
    // Starting from the sentinel exposes an Extract that writes before it refuses. For 2^32,
    // IntType starts with -99 and must leave -99; a conversion that kept just the low 32 bits
    // would leave 0.
    T out = sentinel;
    const bool ok = Tag::Extract(*c.value, out);
    EXPECT_EQ(ok, expected.has_value()) << tag << " on " << c.what;
    // value_or covers both outcomes in one check: the extracted value on success, the untouched
    // sentinel on refusal.
    EXPECT_EQ(out, expected.value_or(sentinel)) << tag << " on " << c.what;
}

} // namespace

TEST(StrongTypesTest, ExtractConvertsOnlyItsOwnKind) {
    // Held in 64 bits so that max32 + 1 and min32 - 1 can be formed below; the same sums in a
    // 32-bit int would overflow.
    constexpr std::int64_t max32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t min32 = std::numeric_limits<std::int32_t>::min();
    const std::uint64_t maxId = std::numeric_limits<std::uint64_t>::max();
    // The rows sit at the edges between kinds: 0, 1 and the text "1" must not pass as bool, and
    // integers one step beyond the int32 range must be refused, not wrapped. The text with NUL
    // passes its length 3 explicitly, since a constructor without it would stop at the NUL and
    // yield just "a".
    const ExtractCase cases[] = {
        {"nothing", std::make_shared<WeakValue>(), {}, {}, {}, {}},
        {"true", WeakValue::MakeBool(true), true, {}, {}, {}},
        {"false", WeakValue::MakeBool(false), false, {}, {}, {}},
        {"0", WeakValue::MakeInteger(0), {}, 0, {}, {}},
        {"1", WeakValue::MakeInteger(1), {}, 1, {}, {}},
        {"int32 max", WeakValue::MakeInteger(max32), {}, static_cast<int>(max32), {}, {}},
        {"int32 min", WeakValue::MakeInteger(min32), {}, static_cast<int>(min32), {}, {}},
        {"int32 max + 1", WeakValue::MakeInteger(max32 + 1), {}, {}, {}, {}},
        {"int32 min - 1", WeakValue::MakeInteger(min32 - 1), {}, {}, {}, {}},
        {"2^32", WeakValue::MakeInteger(std::int64_t{1} << 32), {}, {}, {}, {}},
        {"int64 min",
         WeakValue::MakeInteger(std::numeric_limits<std::int64_t>::min()),
         {},
         {},
         {},
         {}},
        {"empty text", WeakValue::MakeWText(L""), {}, {}, L"", {}},
        {"text \"1\"", WeakValue::MakeWText(L"1"), {}, {}, L"1", {}},
        {"text with NUL",
         WeakValue::MakeWText(std::wstring(L"a\0b", 3)),
         {},
         {},
         std::wstring(L"a\0b", 3),
         {}},
        {"empty id list", WeakValue::MakeIdList({}), {}, {}, {}, Ids{}},
        {"id list", WeakValue::MakeIdList({0, 7, maxId}), {}, {}, {}, Ids{0, 7, maxId}},
    };
    // Each value goes through all four tags, so a row tests the refusals as well as the one
    // conversion it may allow.
    for (const ExtractCase& c : cases) {
        // A bool has no third value to serve as sentinel, so with true as the start it is the
        // "false" row that shows a successful Extract writes its output.
        ExpectExtract<BoolType, bool>("BoolType", c, c.asBool, true);
        ExpectExtract<IntType, int>("IntType", c, c.asInt, -99);
        ExpectExtract<WStringType, std::wstring>("WStringType", c, c.asText, L"sentinel");
        ExpectExtract<VectorOfUIntPtrType, Ids>("VectorOfUIntPtrType", c, c.asIds, Ids{42});
    }
}

TEST(StrongTypesTest, CreateWeakValueGivesWhatExtractReadsBack) {
    bool b = false;
    EXPECT_TRUE(BoolType::Extract(*BoolType::CreateWeakValue(true), b));
    EXPECT_TRUE(b);
    // The round trip alone would also pass if both directions agreed on a wrong kind, so the kind
    // is checked separately.
    EXPECT_EQ(BoolType::CreateWeakValue(true)->GetKind(), WeakValue::Kind::Bool);

    int i = 0;
    // The lowest int shows that the sign and the full range survive the trip through the stored
    // integer.
    const int min = std::numeric_limits<int>::min();
    EXPECT_TRUE(IntType::Extract(*IntType::CreateWeakValue(min), i));
    EXPECT_EQ(i, min);
    EXPECT_EQ(IntType::CreateWeakValue(min)->GetKind(), WeakValue::Kind::Integer);

    std::wstring s;
    EXPECT_TRUE(WStringType::Extract(*WStringType::CreateWeakValue(L"\u00e9x"), s));
    EXPECT_EQ(s, L"\u00e9x");

    Ids ids;
    EXPECT_TRUE(VectorOfUIntPtrType::Extract(*VectorOfUIntPtrType::CreateWeakValue({1, 2}), ids));
    EXPECT_EQ(ids, (Ids{1, 2}));
}

TEST(StrongTypesTest, TagsAnswerPrimitivenessAndName) {
    struct Case {
        // A reference to the base lets one table hold four different tag types without slicing
        // them.
        const StrongTypeBase& tag;
        bool primitive;
        std::string name;
    };
    const Case cases[] = {{BoolType::GetInstance(), true, "bool"},
                          {IntType::GetInstance(), true, "int"},
                          {WStringType::GetInstance(), false, "str"},
                          {VectorOfUIntPtrType::GetInstance(), false, "list of ids"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.tag.IsESPrimitive(), c.primitive) << c.name;
        EXPECT_EQ(c.tag.GetTypeName(), c.name);
    }
    // Two calls must return the same object, so a tag can be identified by its address.
    EXPECT_EQ(&IntType::GetInstance(), &IntType::GetInstance());
}

TEST(StrongTypesTest, WideLiteralMakesTextNotBool) {
    // A pointer converts to bool by a standard conversion, which overload resolution prefers to a
    // user-defined one such as building a std::wstring. Without a constructor that takes the wide
    // pointer itself, a literal could end up as the bool true.
    const WeakValue value(L"on");
    EXPECT_EQ(value.GetKind(), WeakValue::Kind::WText);
    // ASSERT ends the test here on null, before the next line dereferences the pointer.
    ASSERT_NE(value.AsWText(), nullptr);
    EXPECT_EQ(*value.AsWText(), L"on");
    EXPECT_EQ(value.AsBool(), nullptr);
    EXPECT_THROW(WeakValue(static_cast<const wchar_t*>(nullptr)), std::invalid_argument);
}

TEST(StrongTypesTest, OptionsPropertyRecordConvertsNothing) {
    const StrongTypePropertyBase record(new StrongTypeOptionsPropertyImpl("width", L"Width"));
    const StrongTypePropertyBase copy = record; // copies share the record
    EXPECT_EQ(copy.GetImpl(), record.GetImpl());
    EXPECT_EQ(copy.GetName(), "width");
    EXPECT_EQ(copy.GetDescription(), L"Width");
    EXPECT_EQ(copy.GetTypeName(), "options");

    // GetImpl gives read-only access, while the calls below need a mutable object. Casting const
    // away is valid because the record was created non-const with new.
    auto& impl = const_cast<StrongTypePropertyImplBase&>(*record.GetImpl());
    std::shared_ptr<CommandBase> command;
    EXPECT_FALSE(impl.SetFromImpl(command, WeakValue(std::int64_t{3})));
    // Starts non-null so that the null seen afterwards proves GetIntoImpl cleared it.
    std::shared_ptr<WeakValue> out = WeakValue::MakeBool(true);
    impl.GetIntoImpl(command, out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(impl.GetGetterFunctionPointerImpl(), nullptr);
    EXPECT_EQ(impl.GetSetterFunctionPointerImpl(), nullptr);

    EXPECT_THROW(StrongTypePropertyBase{nullptr}, std::invalid_argument);
}
