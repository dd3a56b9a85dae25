#pragma once
// A message's payload described once: a list of its fields in payload order (name, width,
// kind, and the member of the message's struct that each one fills) that one generic encoder
// and one generic decoder both walk. The fields follow one another from offset 0, so the
// offsets are derived from the widths, and so are the layout rows that the checks of the type
// table and the tests walk. Building a list at compile time refuses one that does not end
// where its type's payload ends.
//
// A list lives beside its message's struct, in the subsystem that owns the message:
//
//   inline constexpr auto kAddCapitolWire = Wire<AddCapitolMessage>(
//       ADD_CAPITOL, Int32<&AddCapitolMessage::x>("x"), Int32<&AddCapitolMessage::y>("y"), ...);
//   GameMessage Encode(const AddCapitolMessage& m) { return EncodeWire(kAddCapitolWire, m); }
//
// A received payload is read through a RecordReader over the bytes the record's used length
// covers, so a record that carries less than its type's payload fails to decode instead of
// reading what lies behind it; a decode that fails leaves the struct it was given unchanged.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "messages/game_message.h"
#include "messages/message_types.h"
#include "platform/record_io.h"

namespace qorse {

enum class FieldKind : uint8_t {
    kInt32,  // little-endian, 4 bytes
    kInt16,  // little-endian, 2 bytes
    kByte,
    kText,   // a fixed run of bytes, cut to its width and padded with zero bytes
    kBytes,  // a fixed run of raw bytes
};

constexpr int ElementWidth(FieldKind kind) {
    switch (kind) {
        case FieldKind::kInt32: return 4;
        case FieldKind::kInt16: return 2;
        case FieldKind::kByte: return 1;
        default: return 1;
    }
}

// A field of a payload: offset from the start of the payload and width in bytes. A numeric
// field may be an array: `count` elements of its kind one after another.
struct PayloadField {
    uint8_t offset;
    uint8_t width;
    FieldKind kind;
    uint8_t count = 1;
};

constexpr PayloadField Int32Field(int offset) {
    return {static_cast<uint8_t>(offset), 4, FieldKind::kInt32};
}
constexpr PayloadField TextField(int offset, int width) {
    return {static_cast<uint8_t>(offset), static_cast<uint8_t>(width), FieldKind::kText};
}
constexpr PayloadField BytesField(int offset, int width) {
    return {static_cast<uint8_t>(offset), static_cast<uint8_t>(width), FieldKind::kBytes};
}

// One field of a payload as the checks and the tests walk it.
struct PayloadLayoutRow {
    uint8_t type;
    const char* field;
    PayloadField at;
};

// ---- one field of a message's list ----

template <class M>
struct WireField {
    using Message = M;

    const char* name;
    const char* second_name;  // a script object's value word, a row of its own; else null
    FieldKind kind;
    uint8_t width;
    uint8_t count;
    void (*put)(const M& m, GameMessage& msg, int offset);
    bool (*get)(const RecordReader& payload, int offset, M& m);

    constexpr int rows() const { return second_name ? 2 : 1; }
};

namespace wire_detail {
template <class P>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};
template <auto P>
using ClassOf = typename MemberOf<decltype(P)>::Class;
template <auto P>
using TypeOf = typename MemberOf<decltype(P)>::Type;

template <class T>
struct ArrayOf {
    static constexpr size_t kCount = 0;
};
template <class T, size_t N>
struct ArrayOf<std::array<T, N>> {
    using Element = T;
    static constexpr size_t kCount = N;
};

// The element kinds: how a number of this width is put and got.
template <FieldKind K>
struct Number;
template <>
struct Number<FieldKind::kInt32> {
    using Wire = int32_t;
    static void Put(GameMessage& msg, int at, Wire v) { msg.SetPayloadI32(at, v); }
    static bool Get(RecordReader& r, Wire* v) { return r.ReadI32(v); }
};
template <>
struct Number<FieldKind::kInt16> {
    using Wire = int16_t;
    static void Put(GameMessage& msg, int at, Wire v) { msg.SetPayloadI16(at, v); }
    static bool Get(RecordReader& r, Wire* v) { return r.ReadI16(v); }
};
template <>
struct Number<FieldKind::kByte> {
    using Wire = uint8_t;
    static void Put(GameMessage& msg, int at, Wire v) { msg.SetPayloadU8(at, v); }
    static bool Get(RecordReader& r, Wire* v) { return r.ReadU8(v); }
};

// A member reached from the message through one member pointer or a path of them (a field
// of a struct the message holds).
template <auto P, auto... Rest>
constexpr auto& MemberAt(auto& m) {
    if constexpr (sizeof...(Rest) == 0)
        return m.*P;
    else
        return MemberAt<Rest...>(m.*P);
}
template <auto P, auto... Rest>
using PathType = std::remove_cvref_t<decltype(MemberAt<P, Rest...>(std::declval<ClassOf<P>&>()))>;

template <FieldKind K, auto P, auto... Rest>
constexpr WireField<ClassOf<P>> NumberField(const char* name) {
    using M = ClassOf<P>;
    using T = PathType<P, Rest...>;
    using N = Number<K>;
    constexpr int w = ElementWidth(K);
    return {name, nullptr, K, static_cast<uint8_t>(w), 1,
            [](const M& m, GameMessage& msg, int at) {
                N::Put(msg, at, static_cast<typename N::Wire>(MemberAt<P, Rest...>(m)));
            },
            [](const RecordReader& p, int at, M& m) {
                RecordReader r = p.Sub(static_cast<uint64_t>(at), w);
                typename N::Wire v{};
                if (!N::Get(r, &v)) return false;
                MemberAt<P, Rest...>(m) = static_cast<T>(v);
                return true;
            }};
}

template <FieldKind K, auto P, auto... Rest>
constexpr WireField<ClassOf<P>> ArrayField(const char* name) {
    using M = ClassOf<P>;
    using A = ArrayOf<PathType<P, Rest...>>;
    static_assert(A::kCount > 0, "an array field fills a std::array member");
    using E = typename A::Element;
    using N = Number<K>;
    constexpr int w = ElementWidth(K);
    constexpr int n = static_cast<int>(A::kCount);
    return {name, nullptr, K, static_cast<uint8_t>(w * n), static_cast<uint8_t>(n),
            [](const M& m, GameMessage& msg, int at) {
                for (int i = 0; i < n; ++i)
                    N::Put(msg, at + i * w,
                           static_cast<typename N::Wire>(MemberAt<P, Rest...>(m)[static_cast<size_t>(i)]));
            },
            [](const RecordReader& p, int at, M& m) {
                RecordReader r = p.Sub(static_cast<uint64_t>(at), static_cast<uint64_t>(w * n));
                for (int i = 0; i < n; ++i) {
                    typename N::Wire v{};
                    if (!N::Get(r, &v)) return false;
                    MemberAt<P, Rest...>(m)[static_cast<size_t>(i)] = static_cast<E>(v);
                }
                return true;
            }};
}
}  // namespace wire_detail

// A number member: int32, int16 or a byte on the wire, whatever the member's own type. Each
// field names its member by a member pointer of the message, or by a path of them down to a
// member of a struct the message holds: `Int32<&FindMoveMessage::head, &PathRequestHead::army>`.
template <auto P, auto... Rest>
constexpr auto Int32(const char* name) {
    return wire_detail::NumberField<FieldKind::kInt32, P, Rest...>(name);
}
template <auto P, auto... Rest>
constexpr auto Int16(const char* name) {
    return wire_detail::NumberField<FieldKind::kInt16, P, Rest...>(name);
}
template <auto P, auto... Rest>
constexpr auto Byte(const char* name) {
    return wire_detail::NumberField<FieldKind::kByte, P, Rest...>(name);
}
// A std::array member, each element an int32, an int16 or a byte.
template <auto P, auto... Rest>
constexpr auto Int32Array(const char* name) {
    return wire_detail::ArrayField<FieldKind::kInt32, P, Rest...>(name);
}
template <auto P, auto... Rest>
constexpr auto Int16Array(const char* name) {
    return wire_detail::ArrayField<FieldKind::kInt16, P, Rest...>(name);
}
template <auto P, auto... Rest>
constexpr auto ByteArray(const char* name) {
    return wire_detail::ArrayField<FieldKind::kByte, P, Rest...>(name);
}

// A float member as the int32 of its bits, so that every value, a NaN too, travels as it is.
template <auto P, auto... Rest>
constexpr auto Float32Bits(const char* name) {
    using M = wire_detail::ClassOf<P>;
    static_assert(std::is_same_v<wire_detail::PathType<P, Rest...>, float>);
    return WireField<M>{name, nullptr, FieldKind::kInt32, 4, 1,
                        [](const M& m, GameMessage& msg, int at) {
                            msg.SetPayloadI32(at, std::bit_cast<int32_t>(wire_detail::MemberAt<P, Rest...>(m)));
                        },
                        [](const RecordReader& p, int at, M& m) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), 4);
                            int32_t bits = 0;
                            if (!r.ReadI32(&bits)) return false;
                            wire_detail::MemberAt<P, Rest...>(m) = std::bit_cast<float>(bits);
                            return true;
                        }};
}

// A std::string member in a fixed run of `Width` bytes: at most `MaxChars` characters travel,
// the rest is zero; read up to its first zero byte.
template <auto P, int Width, int MaxChars = Width>
constexpr auto Text(const char* name) {
    using M = wire_detail::ClassOf<P>;
    static_assert(MaxChars <= Width);
    return WireField<M>{name, nullptr, FieldKind::kText, static_cast<uint8_t>(Width), 1,
                        [](const M& m, GameMessage& msg, int at) {
                            const std::string_view text = std::string_view(m.*P).substr(0, MaxChars);
                            for (int i = 0; i < Width; ++i)
                                msg.SetPayloadU8(at + i, i < static_cast<int>(text.size())
                                                             ? static_cast<uint8_t>(text[static_cast<size_t>(i)])
                                                             : 0);
                        },
                        [](const RecordReader& p, int at, M& m) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), Width);
                            return r.ReadFixedString(Width, &(m.*P));
                        }};
}

// A std::array<uint8_t, N> member carried as it is.
template <auto P>
constexpr auto Bytes(const char* name) {
    using M = wire_detail::ClassOf<P>;
    constexpr size_t n = wire_detail::ArrayOf<wire_detail::TypeOf<P>>::kCount;
    static_assert(n > 0 && std::is_same_v<wire_detail::TypeOf<P>, std::array<uint8_t, n>>);
    return WireField<M>{name, nullptr, FieldKind::kBytes, static_cast<uint8_t>(n), 1,
                        [](const M& m, GameMessage& msg, int at) { msg.WritePayload(at, m.*P); },
                        [](const RecordReader& p, int at, M& m) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), n);
                            return r.ReadBytes((m.*P).data(), n);
                        }};
}

// A member that writes itself to a RecordWriter and reads itself from a RecordReader, in a
// fixed run of `Width` raw bytes (what it writes is cut to the width and padded with zero).
template <auto P, int Width>
constexpr auto Record(const char* name) {
    using M = wire_detail::ClassOf<P>;
    return WireField<M>{name, nullptr, FieldKind::kBytes, static_cast<uint8_t>(Width), 1,
                        [](const M& m, GameMessage& msg, int at) {
                            RecordWriter w;
                            (m.*P).Write(w);
                            const std::span<const uint8_t> bytes(w.bytes());
                            for (int i = 0; i < Width; ++i)
                                msg.SetPayloadU8(at + i,
                                                 i < static_cast<int>(bytes.size()) ? bytes[static_cast<size_t>(i)] : 0);
                        },
                        [](const RecordReader& p, int at, M& m) {
                            std::array<uint8_t, Width> bytes{};
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), Width);
                            if (!r.ReadBytes(bytes.data(), bytes.size())) return false;
                            RecordReader record(bytes);
                            return (m.*P).Read(record);
                        }};
}

// A field whose bytes the message lays out itself, from the whole message (a run of structs,
// a part that depends on another field): `Put` writes it (cut to `Width` bytes and padded with
// zero), `Get` reads it from a reader over its `Width` bytes.
template <class M, int Width, void (*Put)(const M&, RecordWriter&), bool (*Get)(RecordReader&, M&)>
constexpr WireField<M> Custom(const char* name) {
    return WireField<M>{name, nullptr, FieldKind::kBytes, static_cast<uint8_t>(Width), 1,
                        [](const M& m, GameMessage& msg, int at) {
                            RecordWriter w;
                            Put(m, w);
                            const std::span<const uint8_t> bytes(w.bytes());
                            for (int i = 0; i < Width; ++i)
                                msg.SetPayloadU8(at + i,
                                                 i < static_cast<int>(bytes.size()) ? bytes[static_cast<size_t>(i)] : 0);
                        },
                        [](const RecordReader& p, int at, M& m) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), Width);
                            return !r.failed() && Get(r, m);
                        }};
}

// A script object member as two int32 words, its tag and then its value, each a layout row of
// its own.
template <auto P, auto... Rest>
constexpr auto Object(const char* tag_name, const char* value_name) {
    using M = wire_detail::ClassOf<P>;
    return WireField<M>{tag_name, value_name, FieldKind::kInt32, 8, 1,
                        [](const M& m, GameMessage& msg, int at) {
                            const auto& object = wire_detail::MemberAt<P, Rest...>(m);
                            msg.SetPayloadI32(at, static_cast<int32_t>(object.tag));
                            msg.SetPayloadI32(at + 4, static_cast<int32_t>(object.value));
                        },
                        [](const RecordReader& p, int at, M& m) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), 8);
                            int32_t tag = 0, value = 0;
                            if (!r.ReadI32(&tag) || !r.ReadI32(&value)) return false;
                            wire_detail::MemberAt<P, Rest...>(m) = {static_cast<uint32_t>(tag), static_cast<uint32_t>(value)};
                            return true;
                        }};
}

// A field that travels but that no computer reads: written as zero, and only required to be
// there on receipt. `Width` bytes of `Kind` (an int32 unless said otherwise).
template <class M, FieldKind Kind = FieldKind::kInt32, int Width = ElementWidth(Kind)>
constexpr WireField<M> Unread(const char* name) {
    return WireField<M>{name, nullptr, Kind, static_cast<uint8_t>(Width), static_cast<uint8_t>(Width / ElementWidth(Kind)),
                        [](const M&, GameMessage& msg, int at) {
                            for (int i = 0; i < Width; ++i) msg.SetPayloadU8(at + i, 0);
                        },
                        [](const RecordReader& p, int at, M&) {
                            RecordReader r = p.Sub(static_cast<uint64_t>(at), Width);
                            return r.Skip(Width);
                        }};
}

// A field that travels as its sender gives it but that the decoder never reads back.
template <class M, auto Put, FieldKind Kind = FieldKind::kInt32, int Width = ElementWidth(Kind)>
constexpr WireField<M> WrittenOnly(const char* name) {
    WireField<M> f = Unread<M, Kind, Width>(name);
    f.put = Put;
    return f;
}

// ---- a message's list ----

template <class M, size_t N>
struct WireList {
    uint8_t type;
    std::array<WireField<M>, N> fields;

    constexpr int OffsetOf(size_t index) const {
        int at = 0;
        for (size_t i = 0; i < index; ++i) at += fields[i].width;
        return at;
    }
    constexpr int End() const { return OffsetOf(N); }
    constexpr size_t RowCount() const {
        size_t n = 0;
        for (const WireField<M>& f : fields) n += static_cast<size_t>(f.rows());
        return n;
    }
    // The field of this name (an object's tag or value word by its own name); a name that is
    // not in the list does not compile where a constant is asked for.
    constexpr PayloadField Field(std::string_view name) const {
        for (size_t i = 0; i < N; ++i) {
            const WireField<M>& f = fields[i];
            const int at = OffsetOf(i);
            if (std::string_view(f.name) == name)
                return {static_cast<uint8_t>(at), static_cast<uint8_t>(f.second_name ? 4 : f.width), f.kind, f.count};
            if (f.second_name && std::string_view(f.second_name) == name)
                return {static_cast<uint8_t>(at + 4), 4, f.kind, 1};
        }
        throw "no field of this name";
    }
};

// The list of a message type; refused at compile time unless its fields end where the type
// table says the type's payload ends.
template <class M, std::same_as<WireField<M>>... F>
consteval WireList<M, sizeof...(F)> Wire(uint8_t type, F... fields) {
    WireList<M, sizeof...(F)> list{type, {fields...}};
    if (!IsValidMessageType(type) || list.End() != MessageTypeOf(type).payload_bytes)
        throw "a message's fields must end where its type's payload ends";
    return list;
}

// The layout rows of a list, in payload order.
template <const auto& List>
constexpr auto LayoutRowsOf() {
    std::array<PayloadLayoutRow, List.RowCount()> rows{};
    size_t r = 0;
    for (size_t i = 0; i < List.fields.size(); ++i) {
        const auto& f = List.fields[i];
        rows[r++] = {List.type, f.name, List.Field(f.name)};
        if (f.second_name) rows[r++] = {List.type, f.second_name, List.Field(f.second_name)};
    }
    return rows;
}

// The rows of several lists one after another.
template <size_t... N>
constexpr auto JoinRows(const std::array<PayloadLayoutRow, N>&... parts) {
    std::array<PayloadLayoutRow, (N + ... + 0)> rows{};
    size_t r = 0;
    ((void)[&] {
        for (const PayloadLayoutRow& row : parts) rows[r++] = row;
    }(), ...);
    return rows;
}

// Each type's rows follow one another from offset 0 in one run, a number is as wide as its
// elements, and the last row ends where the type table says the payload ends.
constexpr bool LayoutRowsAgreeWithTable(std::span<const PayloadLayoutRow> rows) {
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i) {
        const PayloadLayoutRow& row = rows[i];
        const bool first = i == 0 || rows[i - 1].type != row.type;
        const int expected = first ? 0 : rows[i - 1].at.offset + rows[i - 1].at.width;
        if (!IsValidMessageType(row.type) || row.at.offset != expected || row.at.count == 0) return false;
        const FieldKind k = row.at.kind;
        if ((k == FieldKind::kInt32 || k == FieldKind::kInt16 || k == FieldKind::kByte) &&
            row.at.width != ElementWidth(k) * row.at.count)
            return false;
        const bool last = i + 1 == n || rows[i + 1].type != row.type;
        if (last && row.at.offset + row.at.width != MessageTypeOf(row.type).payload_bytes) return false;
        for (size_t j = 0; j < i; ++j)  // one run of rows per type
            if (rows[j].type == row.type && !(j + 1 == i || rows[j + 1].type == row.type)) return false;
    }
    return true;
}

// ---- the generic encoder and decoder ----

// A record built for posting that carries its type's whole payload (posting trims it).
inline GameMessage Built(int type) {
    GameMessage msg(type);
    msg.set_used_length(MessageSize(type));
    return msg;
}

// A reader over the payload bytes a record carries: from offset 21 up to its used length.
// Failed from the start when the used length is outside 21..257.
inline RecordReader PayloadReader(MessageView msg) {
    const int32_t used = msg.used_length();
    if (used < kHeaderSize || used > kMaxUsedLength) return RecordReader::Failed();
    return RecordReader(std::span<const uint8_t>(msg.data() + kHeaderSize, static_cast<size_t>(used - kHeaderSize)));
}

// The payload reader of a record of this type; failed for a record of another type.
inline RecordReader PayloadOf(MessageView msg, int type) {
    return msg.type() == type ? PayloadReader(msg) : RecordReader::Failed();
}

template <class M, size_t N>
GameMessage EncodeWire(const WireList<M, N>& list, const M& m) {
    GameMessage msg = Built(list.type);
    int at = 0;
    for (const WireField<M>& f : list.fields) {
        f.put(m, msg, at);
        at += f.width;
    }
    return msg;
}

// False, with `*out` unchanged, when the record is of another type or does not carry every
// field; members the list does not name keep what `*out` held.
template <class M, size_t N>
bool DecodeWire(const WireList<M, N>& list, MessageView msg, M* out) {
    const RecordReader p = PayloadOf(msg, list.type);
    M m = *out;
    int at = 0;
    for (const WireField<M>& f : list.fields) {
        if (!f.get(p, at, m)) return false;
        at += f.width;
    }
    *out = std::move(m);
    return true;
}

// A list's fields written to and read from a save record, byte for byte as they travel, for
// a record that a save keeps as its message carries it. A read that fails leaves `*out` as
// it was.
template <class M, size_t N>
void WriteWire(const WireList<M, N>& list, const M& m, RecordWriter& out) {
    const GameMessage msg = EncodeWire(list, m);
    out.WriteBytes(std::span<const uint8_t>(msg.data() + kHeaderSize, static_cast<size_t>(list.End())));
}
template <class M, size_t N>
bool ReadWire(const WireList<M, N>& list, RecordReader& in, M* out) {
    std::array<uint8_t, kPayloadCapacity> bytes{};
    const std::span<uint8_t> payload(bytes.data(), static_cast<size_t>(list.End()));
    if (!in.ReadBytes(payload.data(), payload.size())) return false;
    GameMessage msg = Built(list.type);
    msg.WritePayload(0, payload);
    return DecodeWire(list, msg, out);
}

}  // namespace qorse
