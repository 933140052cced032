#include "kestrel/json/record.hpp"

#include <string>

#include "kestrel/read/messages.hpp"

namespace kestrel::json {

std::string found(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return read::found_bool(v.get<bool>());
        case Value::value_t::number_unsigned:
            return read::found_integer(std::to_string(v.get<std::uint64_t>()));
        case Value::value_t::number_integer:
            return read::found_integer(std::to_string(v.get<std::int64_t>()));
        case Value::value_t::number_float:
            return read::found_float(v.get<double>());
        case Value::value_t::string:
            return read::found_string(v.get_ref<const std::string&>());
        case Value::value_t::array:
        case Value::value_t::binary:
            return "sequence";
        case Value::value_t::object:
        case Value::value_t::discarded:
            break;
    }
    return "map";
}

bool fail_invalid_type(const Value& v, std::string_view expected, ReadContext& cx) {
    return cx.fail([&] { return read::invalid_type(found(v), expected); });
}

bool read_integer(const Value& v, std::string_view name, __int128 min, __int128 max, __int128& out,
                  ReadContext& cx) {
    __int128 x = 0;
    if (v.is_number_unsigned()) {
        x = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        x = v.get<std::int64_t>();
    } else {
        return fail_invalid_type(v, name, cx);
    }
    if (x < min || x > max) return cx.fail([&] { return read::invalid_value(found(v), name); });
    out = x;
    return true;
}

namespace {

bool find_name(std::string_view name, std::span<const std::string_view> names, std::size_t& index,
               ReadContext& cx) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    return cx.fail([&] { return read::unknown_variant(name, names); });
}

}  // namespace

bool read_variant_name(Value& v, std::span<const std::string_view> names, std::size_t& index, Value*& payload,
                       ReadContext& cx) {
    payload = nullptr;
    if (v.is_string()) return find_name(v.get_ref<const std::string&>(), names, index, cx);
    if (v.is_object()) {
        auto& members = v.get_ref<Value::object_t&>();
        if (members.size() != 1) return cx.fail(read::invalid_value("map", "map with a single key"));
        auto& [key, value] = *members.begin();
        if (!find_name(key, names, index, cx)) return false;
        payload = &value;
        return true;
    }
    return fail_invalid_type(v, "string or map", cx);
}

bool read_enum_index(Value& v, std::span<const std::string_view> texts, std::size_t& index, ReadContext& cx) {
    Value* payload = nullptr;
    if (!read_variant_name(v, texts, index, payload, cx)) return false;
    if (payload != nullptr && !payload->is_null()) return fail_invalid_type(*payload, "unit", cx);
    return true;
}

namespace detail {

bool read_tag_index(const Value& v, std::span<const std::string_view> tags, std::size_t& index,
                    ReadContext& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "variant identifier", cx);
    return find_name(v.get_ref<const std::string&>(), tags, index, cx);
}

}  // namespace detail

bool Reader<bool>::read(Value& v, bool& out, ReadContext& cx) {
    if (!v.is_boolean()) return fail_invalid_type(v, "a boolean", cx);
    out = v.get<bool>();
    return true;
}

bool Reader<double>::read(Value& v, double& out, ReadContext& cx) {
    if (!v.is_number()) return fail_invalid_type(v, "f64", cx);
    out = v.get<double>();
    return true;
}

bool Reader<std::string>::read(Value& v, std::string& out, ReadContext& cx) {
    if (!v.is_string()) return fail_invalid_type(v, "a string", cx);
    out = std::move(v.get_ref<std::string&>());
    return true;
}

}  // namespace kestrel::json
