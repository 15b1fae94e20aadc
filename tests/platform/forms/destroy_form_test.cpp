// Destroying a form: it leaves the window system at once, hidden, its timers stopped, and nothing
// of it is mirrored again; the object goes only once the event under way has returned, so a form
// may destroy itself from its own close, button, menu item or tick. Work posted for it is dropped.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/forms/headless_driver.h"
#include "platform/forms/menu.h"

namespace forms {
namespace {

bool Holds(const WindowSystem& system, const Form* form) {
  return std::any_of(system.Forms().begin(), system.Forms().end(),
                     [form](const std::unique_ptr<Form>& f) { return f.get() == form; });
}

// A form with a box, a button, a menu item and a running timer, each able to destroy it.
struct Doomed {
  explicit Doomed(WindowSystem& system) : form(system.CreateForm("PerFile")) {
    box = &form.AddTextBox("BoxTB");
    button = &form.AddButton("GoCmd");
    button->SetCaption("&Go");
    MenuItem& file = form.AddMenu("menuFile", "&File");
    close = &form.AddMenuItem(file, "menuClose", "&Close");
    timer = &form.AddTimer("T");
    timer->SetInterval(10);
    timer->OnTimer = [this] { ++ticks; };
    timer->SetEnabled(true);
    form.Show();
  }
  Form& form;
  TextBox* box;
  CommandButton* button;
  MenuItem* close;
  Timer* timer;
  int ticks = 0;
};

// Records what observers are told, to show nothing more of a destroyed form reaches them.
struct Told : ModelObserver {
  void FormDestroyed(Form& form) override { destroyed.push_back(form.Name()); }
  void ControlChanged(Control& control, Property) override { changed.push_back(control.Name()); }
  void TimerChanged(Timer& timer) override { changed.push_back(timer.Name()); }
  std::vector<std::string> destroyed, changed;
};

// How the destroying comes: from the form's own events, and from outside them.
const std::vector<std::pair<const char*, std::function<void(HeadlessDriver&, Doomed&)>>> kWays = {
    {"its close box",
     [](HeadlessDriver& d, Doomed& w) {
       w.form.OnUnload = [&d, &w](bool&) { d.System().DestroyForm(w.form); };
       w.form.RequestClose();
     }},
    {"its button",
     [](HeadlessDriver& d, Doomed& w) {
       w.button->Click = [&d, &w](int) { d.System().DestroyForm(w.form); };
       d.Click(*w.button);
     }},
    {"its menu item",
     [](HeadlessDriver& d, Doomed& w) {
       w.close->Click = [&d, &w](int) { d.System().DestroyForm(w.form); };
       d.ClickMenu(*w.close);
     }},
    {"its own tick",
     [](HeadlessDriver& d, Doomed& w) {
       w.timer->OnTimer = [&d, &w] {
         ++w.ticks;
         d.System().DestroyForm(w.form);
         w.timer->SetInterval(20);  // the handler goes on with its form's objects
       };
       d.Advance(10);
     }},
    {"outside its events", [](HeadlessDriver& d, Doomed& w) { d.System().DestroyForm(w.form); }},
};

TEST(DestroyForm, GoesFromTheSystemAtOnceAndIsFreedAfterTheEventWhicheverWayItComes) {
  for (const auto& [how, destroy] : kWays) {
    SCOPED_TRACE(how);
    HeadlessDriver driver;
    WindowSystem& system = driver.System();
    Form& stays = system.CreateForm("Main");
    TextBox& mainBox = stays.AddTextBox("MainTB");
    stays.Show();
    Told told;
    system.AddObserver(&told);
    Doomed doomed(system);
    doomed.box->SetFocus();
    bool gone = false;
    int late = 0;
    int postedForMain = 0;
    system.PostFor(doomed.form, [&] { late += gone ? 1 : 0; });
    system.PostFor(stays, [&] { ++postedForMain; });

    destroy(driver, doomed);
    gone = true;
    system.PostFor(doomed.form, [&] { ++late; });
    told.changed.clear();
    EXPECT_FALSE(Holds(system, &doomed.form));
    EXPECT_EQ(told.destroyed, std::vector<std::string>{"PerFile"});
    ASSERT_TRUE(doomed.form.Destroyed()) << "still whole until the posted queue runs";
    EXPECT_FALSE(doomed.form.Visible());
    EXPECT_NE(system.ActiveForm(), &doomed.form);
    EXPECT_TRUE(system.FocusedControl() == nullptr ||
                &system.FocusedControl()->Owner() != &doomed.form);
    // What its owner changes on the way out reaches no observer.
    doomed.box->SetText("late");
    EXPECT_TRUE(told.changed.empty());

    // Work posted for it is dropped; for others it runs; then the form is freed (the sanitizer
    // build sees any later use). Its timer ticks no more.
    const int ticksAtDestroy = doomed.ticks;
    driver.RunPosted();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(postedForMain, 1);
    system.PostFor(stays, [&] { ++postedForMain; });
    driver.Advance(100);
    EXPECT_EQ(postedForMain, 2);
    EXPECT_EQ(doomed.ticks, ticksAtDestroy);
    EXPECT_EQ(system.Forms().size(), 1u);
    mainBox.SetFocus();
    EXPECT_EQ(system.FocusedControl(), &mainBox);
    system.RemoveObserver(&told);
  }
}

TEST(DestroyForm, AFormOfTheSameNameIsMadeAndDestroyedAgainAndATwiceDestroyedFormIsLeftAlone) {
  HeadlessDriver driver;
  WindowSystem& system = driver.System();
  for (int round = 0; round < 3; ++round) {
    Doomed doomed(system);
    int posted = 0;
    system.PostFor(doomed.form, [&] { ++posted; });
    doomed.close->Click = [&](int) {
      system.DestroyForm(doomed.form);
      system.DestroyForm(doomed.form);  // twice: nothing more happens
    };
    driver.ClickMenu(*doomed.close);
    EXPECT_TRUE(system.Forms().empty());
    driver.Advance(50);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(doomed.ticks, 0);
  }
  // Nothing posted outlives what it was for.
  EXPECT_EQ(driver.RunPosted(), 0);
}

}  // namespace
}  // namespace forms
