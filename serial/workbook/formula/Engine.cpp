#include "serial/workbook/formula/Engine.h"

// Placeholder until the engine lands: every formula registers and has no result.
namespace vantrel::workbook::formula {

struct Engine::Impl {
    struct Entry {
        int sheet, row, column;
        std::string text;
        Value result;
    };
    std::vector<Entry> entries;
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::Engine(const Engine& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Engine& Engine::operator=(const Engine& o) {
    impl_ = std::make_unique<Impl>(*o.impl_);
    return *this;
}

std::uint32_t Engine::add(int sheet, int row, int column, std::string_view text) {
    impl_->entries.push_back({sheet, row, column, std::string(text), {}});
    return static_cast<std::uint32_t>(impl_->entries.size() - 1);
}
std::uint32_t Engine::addShared(int sheet, int row, int column, std::uint32_t master) {
    impl_->entries.push_back({sheet, row, column, impl_->entries.at(master).text, {}});
    return static_cast<std::uint32_t>(impl_->entries.size() - 1);
}
std::uint32_t Engine::addArray(int sheet, int row, int column, std::string_view text) {
    return add(sheet, row, column, text);
}
std::string Engine::text(std::uint32_t id) const { return impl_->entries.at(id).text; }
void Engine::evaluateAll(const Host&) {}
const Value& Engine::result(std::uint32_t id) const { return impl_->entries.at(id).result; }
std::size_t Engine::size() const { return impl_->entries.size(); }
void Engine::clear() { impl_->entries.clear(); }

}  // namespace vantrel::workbook::formula
