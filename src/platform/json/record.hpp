// Declaring the members of a record for the JSON layer (json.hpp).
//
// Either next to the struct, at namespace scope in the struct's namespace:
//
//   struct ItemData { int64_t id = 0; bool isUnlock = false; };
//   TARVEL_JSON_RECORD(ItemData, id, isUnlock)
//
// or, when a stored name differs from the field's name, as a table inside it:
//
//   static constexpr auto JsonMembers() {
//     return std::tuple{engine::json::Member("id", &ItemData::id), ...};
//   }
//
// The order of the list is the order members are written in. A derived record
// lists the members it inherits too, wherever they belong in its order.
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>

namespace engine::json {

// Pairs a stored name with a pointer to one field. The class and the field's type are both part of
// the type, so fields of different types give different MemberInfo types: a record's list has to
// be a std::tuple, not an array.
template <class C, class M>
struct MemberInfo {
  // A view owns nothing, so the characters must outlive the MemberInfo. A string literal does, and
  // so does the #field text of the macro, since both have static storage.
  std::string_view name;
  M C::*pointer;
};

// Deduces C and M from the pointer. For an inherited field, &Derived::field has the type M
// Base::*, so C is the base there. One record's tuple may therefore hold entries with different C;
// each pointer still applies to a Derived object.
template <class C, class M>
constexpr MemberInfo<C, M> Member(std::string_view name, M C::*pointer) {
  return {name, pointer};
}

namespace detail {
// Gives the unqualified call below a name to find; the real overloads come
// from TARVEL_JSON_RECORD and are found by argument-dependent lookup.
void TarvelJsonMembers() = delete;

// True when an unqualified call with a const T* finds an overload. The null pointer carries only
// the type, which selects the overload and brings T's namespace into the lookup. The overload must
// be declared before the concept is first checked for T. A derived record without a list of its
// own matches its base's overload through the pointer conversion and gets the base's members only;
// with its own list, the exact match wins.
template <class T>
concept HasMacroMembers = requires { TarvelJsonMembers(static_cast<const T*>(nullptr)); };
// Needs a public static JsonMembers() callable without arguments. Anything else, such as a
// non-static one, makes the concept false instead of stopping compilation.
template <class T>
concept HasTableMembers = requires { T::JsonMembers(); };
}  // namespace detail

// The class test comes first and the constraint stops at the first false operand, so for int or an
// enum neither member check is tried.
template <class T>
concept Record = std::is_class_v<T> && (detail::HasMacroMembers<T> || detail::HasTableMembers<T>);

// Gives the tuple by value from whichever form T uses, so callers need not know which it was. For
// the ItemData example above it holds {"id", &ItemData::id} and {"isUnlock", &ItemData::isUnlock}.
template <Record T>
constexpr auto MembersOf() {
  // The table wins when a type has both forms. if constexpr drops the other branch, which would
  // not compile for a type lacking that form, and leaves one return type to deduce.
  if constexpr (detail::HasTableMembers<T>)
    return T::JsonMembers();
  else
    return TarvelJsonMembers(static_cast<const T*>(nullptr));
}

}  // namespace engine::json

// Defines the overload that HasMacroMembers looks for. It takes Type by pointer, so no object is
// needed, and being constexpr it is implicitly inline, so a header using the macro may be included
// in several sources. It goes after the struct's definition, because &Type::field needs a complete
// type. The helper macros may follow below, as a macro's body is expanded only where it is used.
#define TARVEL_JSON_RECORD(Type, ...)                                                      \
  [[maybe_unused]] constexpr auto TarvelJsonMembers(const Type*) {                         \
    return std::make_tuple(TARVEL_JSON_FOR_EACH(TARVEL_JSON_MEMBER_ENTRY, Type, __VA_ARGS__)); \
  }

// The stored name is the field's own spelling, so renaming a field also renames it in the JSON.
// (ItemData, id) becomes ::engine::json::Member("id", &ItemData::id); the leading :: makes it
// resolve from whatever namespace the record is in.
#define TARVEL_JSON_MEMBER_ENTRY(Type, field) ::engine::json::Member(#field, &Type::field)

// Up to 64 members: TARVEL_JSON_FOR_EACH(M, T, a, b) gives M(T, a), M(T, b).
#define TARVEL_JSON_EXPAND(x) x
// Ends the chain. The last member gets no comma after it, which keeps the argument list of
// std::make_tuple well formed.
#define TARVEL_JSON_FE_1(M, T, x) M(T, x)
// Emits one member and passes the rest to the macro numbered one lower. The macros are numbered
// because a macro is not expanded again within its own expansion, so one recursive macro would
// stop after a step. TARVEL_JSON_EXPAND forces another scan, for preprocessors that hand
// __VA_ARGS__ on as a single argument.
#define TARVEL_JSON_FE_2(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_1(M, T, __VA_ARGS__))
// For a, b, c this gives M(T, a), then FE_2 gives M(T, b) and FE_1 gives M(T, c), so the order of
// the list is kept.
#define TARVEL_JSON_FE_3(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_2(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_4(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_3(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_5(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_4(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_6(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_5(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_7(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_6(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_8(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_7(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_9(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_8(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_10(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_9(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_11(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_10(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_12(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_11(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_13(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_12(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_14(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_13(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_15(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_14(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_16(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_15(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_17(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_16(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_18(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_17(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_19(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_18(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_20(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_19(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_21(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_20(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_22(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_21(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_23(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_22(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_24(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_23(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_25(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_24(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_26(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_25(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_27(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_26(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_28(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_27(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_29(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_28(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_30(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_29(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_31(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_30(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_32(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_31(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_33(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_32(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_34(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_33(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_35(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_34(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_36(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_35(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_37(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_36(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_38(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_37(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_39(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_38(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_40(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_39(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_41(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_40(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_42(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_41(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_43(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_42(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_44(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_43(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_45(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_44(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_46(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_45(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_47(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_46(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_48(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_47(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_49(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_48(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_50(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_49(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_51(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_50(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_52(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_51(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_53(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_52(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_54(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_53(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_55(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_54(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_56(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_55(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_57(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_56(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_58(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_57(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_59(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_58(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_60(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_59(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_61(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_60(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_62(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_61(M, T, __VA_ARGS__))
#define TARVEL_JSON_FE_63(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_62(M, T, __VA_ARGS__))
// The top of the chain. A higher limit needs three changes together: the next FE macro here, one
// more parameter before NAME in TARVEL_JSON_PICK, and the new macro's name at the head of the list
// in TARVEL_JSON_FOR_EACH.
#define TARVEL_JSON_FE_64(M, T, x, ...) M(T, x), TARVEL_JSON_EXPAND(TARVEL_JSON_FE_63(M, T, __VA_ARGS__))
// Yields its 65th argument. The members come first and push the FE names to the right, so the name
// that lands 65th carries the number of members. With 2 members, FE_64 is 3rd and FE_2 is 65th.
// With 65 members a field's name lands there instead, and the result does not compile.
#define TARVEL_JSON_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62, _63, _64, NAME, ...) NAME
// Places the picked name directly before (M, T, ...), and the outer expansion then scans the two
// as one macro call. An empty list counts as one empty argument: it picks FE_1 and ends in &Type::
// with no field, so a record must list at least one member.
#define TARVEL_JSON_FOR_EACH(M, T, ...) \
  TARVEL_JSON_EXPAND(TARVEL_JSON_PICK(__VA_ARGS__, TARVEL_JSON_FE_64, TARVEL_JSON_FE_63, TARVEL_JSON_FE_62, TARVEL_JSON_FE_61, TARVEL_JSON_FE_60, TARVEL_JSON_FE_59, TARVEL_JSON_FE_58, TARVEL_JSON_FE_57, TARVEL_JSON_FE_56, TARVEL_JSON_FE_55, TARVEL_JSON_FE_54, TARVEL_JSON_FE_53, TARVEL_JSON_FE_52, TARVEL_JSON_FE_51, TARVEL_JSON_FE_50, TARVEL_JSON_FE_49, TARVEL_JSON_FE_48, TARVEL_JSON_FE_47, TARVEL_JSON_FE_46, TARVEL_JSON_FE_45, TARVEL_JSON_FE_44, TARVEL_JSON_FE_43, TARVEL_JSON_FE_42, TARVEL_JSON_FE_41, TARVEL_JSON_FE_40, TARVEL_JSON_FE_39, TARVEL_JSON_FE_38, TARVEL_JSON_FE_37, TARVEL_JSON_FE_36, TARVEL_JSON_FE_35, TARVEL_JSON_FE_34, TARVEL_JSON_FE_33, TARVEL_JSON_FE_32, TARVEL_JSON_FE_31, TARVEL_JSON_FE_30, TARVEL_JSON_FE_29, TARVEL_JSON_FE_28, TARVEL_JSON_FE_27, TARVEL_JSON_FE_26, TARVEL_JSON_FE_25, TARVEL_JSON_FE_24, TARVEL_JSON_FE_23, TARVEL_JSON_FE_22, TARVEL_JSON_FE_21, TARVEL_JSON_FE_20, TARVEL_JSON_FE_19, TARVEL_JSON_FE_18, TARVEL_JSON_FE_17, TARVEL_JSON_FE_16, TARVEL_JSON_FE_15, TARVEL_JSON_FE_14, TARVEL_JSON_FE_13, TARVEL_JSON_FE_12, TARVEL_JSON_FE_11, TARVEL_JSON_FE_10, TARVEL_JSON_FE_9, TARVEL_JSON_FE_8, TARVEL_JSON_FE_7, TARVEL_JSON_FE_6, TARVEL_JSON_FE_5, TARVEL_JSON_FE_4, TARVEL_JSON_FE_3, TARVEL_JSON_FE_2, TARVEL_JSON_FE_1)(M, T, __VA_ARGS__))
