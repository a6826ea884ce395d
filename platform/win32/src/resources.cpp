// resources.cpp - the linked-in menu and dialog templates of the executable's module.
//
// Registration objects (win32_resources.h) add templates while the program starts, before main(),
// so the registry is a function-local static that exists whenever the first one needs it. Lookups
// by module: only the executable's module holds templates.
#include <map>
#include <strings.h>

#include "core_state.h"

namespace win32 {
namespace {

struct Entry {
  unsigned token;
  ResourceName name;
  const MenuTemplate* menu;
  const DialogTemplate* dialog;
};

struct Registry {
  std::vector<Entry> entries;  // later registrations first win, so newest at the back
  std::map<unsigned, std::unique_ptr<MenuTemplate>> menus;
  std::map<unsigned, std::unique_ptr<DialogTemplate>> dialogs;
  unsigned nextToken = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool SameName(const ResourceName& a, const ResourceName& b) {
  if (a.id || b.id) return a.id == b.id;
  return strcasecmp(a.name.c_str(), b.name.c_str()) == 0;
}

const Entry* Find(HINSTANCE hInstance, LPCSTR lpName, bool wantMenu) {
  if (!lpName) return nullptr;
  if (hInstance && !core::IsExecutableModule(hInstance)) return nullptr;
  ResourceName name(lpName);
  if (!name.id && name.name.empty()) return nullptr;
  const auto& entries = TheRegistry().entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if ((wantMenu ? it->menu != nullptr : it->dialog != nullptr) && SameName(it->name, name))
      return &*it;
  }
  return nullptr;
}

void Remove(unsigned token) {
  Registry& r = TheRegistry();
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (it->token == token) {
      r.entries.erase(it);
      break;
    }
  }
  r.menus.erase(token);
  r.dialogs.erase(token);
}

}  // namespace

ResourceName::ResourceName(const char* psz) {
  if (IS_INTRESOURCE(psz))
    id = LOWORD(reinterpret_cast<ULONG_PTR>(psz));
  else
    name = psz;
}

MenuResource::MenuResource(ResourceName name, MenuTemplate menu) {
  Registry& r = TheRegistry();
  m_uToken = r.nextToken++;
  auto stored = std::make_unique<MenuTemplate>(std::move(menu));
  r.entries.push_back({m_uToken, std::move(name), stored.get(), nullptr});
  r.menus[m_uToken] = std::move(stored);
}

MenuResource::~MenuResource() { Remove(m_uToken); }

DialogResource::DialogResource(ResourceName name, DialogTemplate dialog) {
  Registry& r = TheRegistry();
  m_uToken = r.nextToken++;
  auto stored = std::make_unique<DialogTemplate>(std::move(dialog));
  r.entries.push_back({m_uToken, std::move(name), nullptr, stored.get()});
  r.dialogs[m_uToken] = std::move(stored);
}

DialogResource::~DialogResource() { Remove(m_uToken); }

const MenuTemplate* FindMenuTemplate(HINSTANCE hInstance, LPCSTR lpName) {
  const Entry* e = Find(hInstance, lpName, true);
  return e ? e->menu : nullptr;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE hInstance, LPCSTR lpName) {
  const Entry* e = Find(hInstance, lpName, false);
  return e ? e->dialog : nullptr;
}

}  // namespace win32
