// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

#include "core/errors.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <type_traits>

namespace json {

namespace {

// One shared null that member() can return by reference; being static, it outlives every call, so
// that reference never dangles.
const Json &nullJson()
{
    static const Json value;
    return value;
}

// Never returns, which is why callers go on to use the value without an else branch. The message
// pairs key and fault, such as "size: not an integer".
[[noreturn]] void typeError(const char *key, const char *what)
{
    throw JsonTypeError(QString::fromUtf8(key) + QStringLiteral(": ") + QLatin1String(what));
}

// The member, or nullptr when absent; a container that is no object is itself a type error.
const Json *find(const Json &object, const char *key)
{
    // The library's own find() on an array or a string just reports "not found", so without this
    // check a wrong container would pass for a missing key.
    if (!object.is_object())
        typeError(key, "not in an object");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member that is present but null passes here; the caller's type check refuses it, so reqString
// on {"a":null} throws "a: not a string".
const Json &required(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        typeError(key, "missing");
    return *value;
}

// Folds absent and null into nullptr; a value of a wrong type is still returned, so the opt
// readers throw on it instead of giving nullopt.
const Json *optional(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// A plain UTF-8 conversion drops a leading U+FEFF as a byte-order mark: outside text keeps it.
QString decodeText(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The size is passed along, so a NUL that came from an escape inside the string does not cut
    // the text short.
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString asString(const Json &value, const char *key)
{
    if (!value.is_string())
        typeError(key, "not a string");
    return decodeText(value.get_ref<const std::string &>());
}

int64_t asInt(const Json &value, const char *key)
{
    // The parser stores non-negative integers as unsigned, and get<int64_t>() would wrap a large
    // one: 9223372036854775808, one past the maximum, would come out negative. It is refused here
    // instead.
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        if (n > uint64_t(std::numeric_limits<int64_t>::max()))
            typeError(key, "integer out of range");
        return int64_t(n);
    }
    // Only negative numbers from the parser or values made from signed integers get past this; a
    // real such as 1.0 is refused, though it is whole.
    if (!value.is_number_integer())
        typeError(key, "not an integer");
    return value.get<int64_t>();
}

// The parser's events made into a value without recursion: one frame per open container,
// refused past the depth allowed.
class BoundedBuilder
{
public:
    explicit BoundedBuilder(int depthAllowed) : _depthAllowed(depthAllowed) { }

    bool null() { return put(Json()); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(Json(value)); }
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &) { return false; }
    bool start_object(std::size_t) { return open(true); }
    // The key waits in its object's frame until the value is complete. If that value is a
    // container, its frames open and close above this one in the meantime.
    bool key(Json::string_t &key)
    {
        _frames.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    // Returning false makes sax_parse report failure, which parseInto turns into its FormatError.
    bool parse_error(std::size_t, const std::string &, const Json::exception &) { return false; }

    Json take() { return std::move(_root); }

private:
    struct Frame
    {
        bool isObject = false;
        Json array;
        ObjectBuilder object;
        std::string key; // of the member whose value comes next
    };
    static_assert(std::is_nothrow_move_constructible_v<Frame>, "a deeper frame must not copy the open ones");

    bool open(bool isObject)
    {
        // Checked before the frame is added, so exactly _depthAllowed containers may be open. With
        // 1 allowed, "[1]" passes and the second bracket of "[[1]]" stops the parse; with 0 or
        // less only a bare scalar passes.
        if (int(_frames.size()) >= _depthAllowed)
            return false;
        Frame &frame = _frames.emplace_back();
        frame.isObject = isObject;
        // A default Json is null, and put() needs a real array to take a reference to its storage.
        if (!isObject)
            frame.array = Json::array();
        return true;
    }

    bool close()
    {
        // The value is moved out before pop_back() destroys its frame, and put() then sees the
        // parent on top. For {"a":[1]}, closing the array leaves the object's frame, whose key is
        // still "a".
        Json value = _frames.back().isObject ? _frames.back().object.take() : std::move(_frames.back().array);
        _frames.pop_back();
        return put(std::move(value));
    }

    bool put(Json &&value)
    {
        // With no container open, the value is the whole document.
        if (_frames.empty()) {
            _root = std::move(value);
            return true;
        }
        Frame &frame = _frames.back();
        if (frame.isObject)
            frame.object[std::move(frame.key)] = std::move(value);
        else
            frame.array.get_ref<Json::array_t &>().push_back(std::move(value));
        return true;
    }

    const int _depthAllowed;
    // Innermost container last; empty again once the outermost one has closed.
    std::vector<Frame> _frames;
    Json _root;
};

// The parser's events counted for their depth alone.
class DepthCheck
{
public:
    explicit DepthCheck(int depthAllowed) : _depthAllowed(depthAllowed) { }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t &) { return true; }
    bool string(Json::string_t &) { return true; }
    bool binary(Json::binary_t &) { return false; }
    // Counts first and compares after, which gives the same limit as the check before adding in
    // BoundedBuilder::open(). The two must stay in step, or validate() and parse() would disagree.
    bool start_object(std::size_t) { return ++_depth <= _depthAllowed; }
    bool key(Json::string_t &) { return true; }
    bool end_object() { return --_depth, true; }
    bool start_array(std::size_t) { return ++_depth <= _depthAllowed; }
    bool end_array() { return --_depth, true; }
    bool parse_error(std::size_t, const std::string &, const Json::exception &) { return false; }

private:
    const int _depthAllowed;
    int _depth = 0;
};

// Below this many members a search beats keeping an index.
constexpr size_t smallObject = 8;

} // namespace

// The returned reference holds only until the next new key, since adding a member may move the
// whole vector.
Json &ObjectBuilder::operator[](std::string key)
{
    // Runs once: with eight members stored, the next call indexes them all, and later calls keep
    // the index current.
    if (_index.empty() && _members.size() >= smallObject) {
        for (size_t i = 0; i < _members.size(); ++i)
            _index.emplace(_members[i].first, i);
    }
    if (!_index.empty()) {
        // The size before the insertion is the position the new member takes in emplace_back
        // below. Positions stay right when the vector grows, where pointers would not.
        const auto [found, added] = _index.try_emplace(key, _members.size());
        if (!added)
            return _members[found->second].second;
    } else {
        for (auto &member : _members) {
            if (member.first == key)
                return member.second;
        }
    }
    return _members.emplace_back(std::move(key), Json()).second;
}

Json ObjectBuilder::take()
{
    Json object = Json::object();
    // Straight into the object's storage, past its key search: the keys are already unique.
    auto &storage = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    storage.reserve(_members.size());
    for (auto &[key, value] : _members)
        storage.emplace_back(std::move(key), std::move(value));
    // The members have been moved from. Both containers must be emptied together: a leftover index
    // entry would point past the end of the vector on reuse.
    _members.clear();
    _index.clear();
    return object;
}

namespace {

// The parser's events handed to the handler; what it cannot take is malformed.
template<typename Handler>
void parseInto(const QByteArray &bytes, Handler &handler)
{
    // The parser takes a NUL byte for the end of the text and would accept whatever follows;
    // JSON text never holds one unescaped.
    if (std::memchr(bytes.constData(), 0, size_t(bytes.size())))
        throw FormatError(QStringLiteral("bad_json"));
    // Stays false if the parser throws, so an exception and a plain refusal end in the same
    // FormatError.
    bool complete = false;
    try {
        complete = Json::sax_parse(bytes.cbegin(), bytes.cend(), &handler);
    } catch (const Json::exception &) {
    }
    if (!complete) // syntax, bad UTF-8, a number out of range, too deep
        throw FormatError(QStringLiteral("bad_json"));
}

} // namespace

Json parse(const QByteArray &bytes, int enclosingDepth)
{
    BoundedBuilder builder(maxDepth - enclosingDepth);
    parseInto(bytes, builder);
    // Reached only after a complete parse, as parseInto throws otherwise; a half-built value never
    // gets out.
    return builder.take();
}

void validate(const QByteArray &bytes, int enclosingDepth)
{
    DepthCheck check(maxDepth - enclosingDepth);
    parseInto(bytes, check);
}

QByteArray dump(const Json &value)
{
    // Invalid UTF-8 inside a string is written as U+FFFD; the library's default handler would
    // throw. Non-ASCII text is written as it is, not escaped.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpPretty(const Json &value, int indent)
{
    return QByteArray::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

QString toQString(const Json &text)
{
    if (!text.is_string())
        throw JsonTypeError(QStringLiteral("not a string"));
    return decodeText(text.get_ref<const std::string &>());
}

Json fromQString(const QString &text)
{
    return text.toStdString();
}

QString reqString(const Json &object, const char *key)
{
    return asString(required(object, key), key);
}

std::optional<QString> optString(const Json &object, const char *key)
{
    const Json *value = optional(object, key);
    if (!value)
        return std::nullopt;
    return asString(*value, key);
}

int64_t reqInt(const Json &object, const char *key)
{
    return asInt(required(object, key), key);
}

std::optional<int64_t> optInt(const Json &object, const char *key)
{
    const Json *value = optional(object, key);
    if (!value)
        return std::nullopt;
    return asInt(*value, key);
}

bool reqBool(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_boolean())
        typeError(key, "not a boolean");
    return value.get<bool>();
}

// The reference points into the given object, so that object must outlive it and stay unchanged
// meanwhile; the same goes for reqArray.
const Json &reqObject(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_object())
        typeError(key, "not an object");
    return value;
}

const Json &reqArray(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_array())
        typeError(key, "not an array");
    return value;
}

bool isExactlyTrue(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Since a null container gives null again, calls can be nested: member(member(x, "a"), "b") is
// null when "a" is missing.
const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullJson();
    const auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

} // namespace json
