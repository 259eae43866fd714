/*
 * Keeps commands in a map with a transparent comparator, so find() looks up a string_view without
 * building a string. Adding a name again replaces its mode and body.
 */
#include "commands/command_table.h"

namespace pagora {

void CommandTable::add_sync(std::string name, SyncBody body) {
    m_commands.insert_or_assign(std::move(name), Command{CommandMode::synchronous, std::move(body)});
}

void CommandTable::add_async(std::string name, AsyncBody body) {
    m_commands.insert_or_assign(std::move(name), Command{CommandMode::asynchronous, std::move(body)});
}

const Command* CommandTable::find(std::string_view name) const {
    auto found = m_commands.find(name);
    return found == m_commands.end() ? nullptr : &found->second;
}

}  // namespace pagora
