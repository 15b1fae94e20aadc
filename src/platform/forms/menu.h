#pragma once
// Menus: entries of a form's menu bar and the items under them. A bar entry without items is
// itself a command; "&" marks the accelerator letter of a caption.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class Form;

class MenuItem {
 public:
  using Handler = std::function<void(int index)>;

  MenuItem(Form& owner, MenuItem* parent, std::string name, int index);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  Form& Owner() const { return *owner_; }
  MenuItem* Parent() const { return parent_; }
  const std::string& Name() const { return name_; }
  int Index() const { return index_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // A check item stands for a setting: it shows a check mark while Checked. Choosing it only
  // runs Click, whose handler decides the new state.
  bool Checkable() const { return checkable_; }
  void SetCheckable(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  // The item's key with Ctrl held ('A' to 'Z'), which runs it while its form is active; 0 for
  // none. A text box with the focus keeps Ctrl+A, C, V, X and Z for its own editing.
  char Shortcut() const { return shortcut_; }
  void SetShortcut(char letter);

  // Items under this entry, in menu order.
  const std::vector<MenuItem*>& Items() const { return items_; }
  bool IsCommand() const;  // an item, or a bar entry without items
  // The accelerator letter (after "&", upper-cased), or 0.
  char AcceleratorKey() const;

  Handler Click;
  void RaiseClick();

 private:
  friend class Form;
  void Changed();
  Form* owner_;
  MenuItem* parent_;
  std::string name_;
  int index_;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  bool checkable_ = false;
  bool checked_ = false;
  char shortcut_ = 0;
  std::vector<MenuItem*> items_;
};

}  // namespace forms
