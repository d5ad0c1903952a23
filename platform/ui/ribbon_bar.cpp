/*
 * Builds a Qt ribbon from a RibbonModel and keeps it in step with the model and a CommandRouter.
 * Create or CreateFromXml loads the model, subscribes element ids (plus colour-button and
 * recent-file sub-ids) to the router, then Rebuild turns each tab into a scrollable page of panels
 * and fills the application menu. The views_ map ties each model element to its widget, caption
 * label or menu action, and Sync copies the element's text, state, icon and value into them. Model
 * layout changes and resets schedule a Rebuild, while other changes only Sync. User input writes
 * into the element first and then calls Run, which does nothing until Create has set router_.
 */
#include "platform/ui/ribbon_bar.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "platform/ui/dpi.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/resources.h"

namespace ORV::UI {
namespace {

// The page height adds 24 for the caption row and margins, plus kScrollBar; at 96 DPI that is 68 +
// 24 + 5 = 97 px.
constexpr int kContentHeight = 68;  // a panel's element area at 96 DPI
// BuildPanel starts a new column after this many small elements, so five small elements give one
// column of 3 and one of 2.
constexpr int kRowsPerColumn = 3;   // small elements stacked in a column
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// Used by MenuStyle for menu icon size, by Sync for menu entry icons, and in ApplyStyle's left
// padding of menu items (kMenuIcon + 16).
constexpr int kMenuIcon = 20;
constexpr int kScrollBar = 5;  // the thin bar that scrolls a tab too wide for the window

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The desktop's key for a standard command named in the layout; where the
// desktop has none for it (some have no Save As or Quit key), the one most
// Linux desktops use.
QKeySequence StandardShortcut(const std::string& name) {
  // An unknown name yields an empty sequence, which BuildShortcuts skips and Sync shows as no key
  // beside the text.
  static const struct {
    const char* name;
    QKeySequence::StandardKey standard;
    QKeyCombination fallback;
  } kKeys[] = {{"New", QKeySequence::New, Qt::CTRL | Qt::Key_N},
               {"Open", QKeySequence::Open, Qt::CTRL | Qt::Key_O},
               {"Save", QKeySequence::Save, Qt::CTRL | Qt::Key_S},
               {"SaveAs", QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
               {"Quit", QKeySequence::Quit, Qt::CTRL | Qt::Key_Q}};
  for (const auto& key : kKeys) {
    if (name != key.name) continue;
    // A sequence built from a StandardKey takes the platform's binding and is empty when the
    // platform defines none, which is when the fallback is used.
    const QKeySequence desktops(key.standard);
    return desktops.isEmpty() ? QKeySequence(key.fallback) : desktops;
  }
  return {};
}

// Puts the mnemonic '&' before the first letter of `keys` found in the text,
// unless the text has one.
QString WithMnemonic(QString text, const std::string& keys) {
  // Any '&' in the text counts as an existing mnemonic, so such a text is returned unchanged.
  if (keys.empty() || text.contains(u'&')) return text;
  // The search ignores case and only the first character of keys is used: "Save" with keys "s"
  // gives "&Save", while keys "x" leaves "Save" without a mnemonic.
  const int at = text.indexOf(QChar(keys.front()), 0, Qt::CaseInsensitive);
  if (at >= 0) text.insert(at, u'&');
  return text;
}

// An element's Alt key: the mnemonic of the text it shows or, where that
// text has none (a button renamed to a text without the letter, as Pause
// becomes Resume), Alt with the first letter of `keys`, so that the key
// that ran the element runs it whatever it says.
QKeySequence AltKey(const QString& shown, const std::string& keys) {
  // This is Alt plus the letter after the text's '&', and is empty when the text has none.
  const QKeySequence mnemonic = QKeySequence::mnemonic(shown);
  if (!mnemonic.isEmpty() || keys.empty()) return mnemonic;
  // Example: keys "p" and text "Resume" (no 'p', so WithMnemonic added no '&') give Alt+P, the
  // same key that ran the button as "&Pause".
  return QKeySequence(Qt::ALT | static_cast<Qt::Key>(QChar::fromLatin1(keys.front()).toUpper().unicode()));
}

// A button or check box takes its element's Alt key after its text (which
// sets the text's own mnemonic, or none).
void KeepAltKey(QAbstractButton& button, const std::string& keys) {
  const QKeySequence key = AltKey(button.text(), keys);
  // The shortcut is set only when it differs, so repeated Syncs leave an unchanged key as it is.
  if (button.shortcut() != key) button.setShortcut(key);
}

// A large button's text on two lines, broken at the blank nearest the middle.
QString TwoLines(const QString& text) {
  // Texts under 11 characters stay on one line; "Insert Table" (12 characters) has its only blank
  // at index 6, the middle, and becomes "Insert\nTable".
  if (text.size() < 11) return text;
  const QString simple = text.simplified();
  int best = -1;
  // The strict < keeps the earlier of two blanks that are equally near the middle.
  for (int i = 0; i < simple.size(); ++i)
    if (simple[i] == u' ' && (best < 0 || std::abs(i - simple.size() / 2) < std::abs(best - simple.size() / 2)))
      best = i;
  // A long text with no blank is returned as given, not simplified.
  if (best < 0) return text;
  // The split text is the simplified one, so runs of whitespace have already become single blanks.
  return simple.left(best) + u'\n' + simple.mid(best + 1);
}

// Menus show their icons at the size the DPI asks for.
class MenuStyle : public QProxyStyle {
 public:
  explicit MenuStyle(int dpi) : dpi_(dpi) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Only the small icon size is overridden; every other metric comes from the base style.
    if (metric == PM_SmallIconSize) return ScaleByDpi(kMenuIcon, dpi_);
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int dpi_;
};

// One style per DPI, owned by the application object (menus refer to it
// until they are gone, and they go before the application).
QStyle* MenuStyleFor(int dpi) {
  // The map keeps one style per DPI. The QPointer becomes null if that style has been deleted, and
  // the next call then makes a new one.
  static std::map<int, QPointer<QStyle>> styles;
  QPointer<QStyle>& style = styles[dpi];
  if (!style) {
    style = new MenuStyle(dpi);
    // Parenting to the application object makes it delete the style.
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

// When the resource is missing, the result is still a transparent square of the requested size, so
// callers can paint it without checks.
QPixmap RenderSvg(const std::string& icon, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  // Icons are looked up by name under icons/ribbon/ with an .svg suffix.
  const auto data = FindResource("icons/ribbon/" + icon + ".svg");
  if (!data) return pixmap;
  QSvgRenderer renderer(QByteArray(data->data(), static_cast<qsizetype>(data->size())));
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return pixmap;
}

}  // namespace

// The model callbacks are set first: onChanged Syncs one element or, when layout is true,
// schedules a rebuild, and onReset always schedules one.
RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RibbonBar"));
  setAttribute(Qt::WA_StyledBackground);
  model_.onChanged = [this](RibbonElement& element, bool layout) { OnChanged(element, layout); };
  model_.onReset = [this] { ScheduleRebuild(); };

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  appButton_ = new QToolButton(this);
  appButton_->setObjectName(QStringLiteral("RibbonApplicationButton"));
  appButton_->setPopupMode(QToolButton::InstantPopup);
  appMenu_ = new QMenu(appButton_);
  appMenu_->setObjectName(QStringLiteral("RibbonApplicationMenu"));
  appButton_->setMenu(appMenu_);
  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setFocusPolicy(Qt::TabFocus);
  // With scrolling and eliding off, the tab bar shows every tab name in full.
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  top->addWidget(appButton_);
  top->addWidget(tabs_, 1);
  outer->addLayout(top);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("RibbonPages"));
  outer->addWidget(pages_);
  // Tabs and pages are added in the same order in Rebuild, so a tab's index is its page's index in
  // the stack.
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// Router subscriptions go first, so their lambdas, which capture this, are no longer called. The
// model callbacks are then cleared, so later model changes no longer reach this bar.
RibbonBar::~RibbonBar() {
  Unsubscribe();
  model_.onChanged = nullptr;
  model_.onReset = nullptr;
}

// Unsubscribe runs before router_ is replaced, so old tokens go back to the router that issued
// them. Rebuild runs even when loading fails, so the bar shows whatever the model now holds. With
// no tabs, the application button is hidden.
bool RibbonBar::Create(CommandRouter& router, std::string* error) {
  Unsubscribe();
  router_ = &router;
  dpi_ = QueryDpi();
  const bool ok = model_.LoadProgramRibbon(error);
  if (ok) Subscribe();
  Rebuild();
  return ok;
}

// This matches Create, except that the layout comes from the given XML text instead of the
// program's own ribbon.
bool RibbonBar::CreateFromXml(CommandRouter& router, std::string_view xml, std::string* error) {
  Unsubscribe();
  router_ = &router;
  dpi_ = QueryDpi();
  const bool ok = model_.LoadXml(xml, error);
  if (ok) Subscribe();
  Rebuild();
  return ok;
}

// Each subscription's token is kept in tokens_ for Unsubscribe. Elements with id 0 get no
// subscription.
void RibbonBar::Subscribe() {
  for (RibbonElement* element : model_.AllElements()) {
    // Found again by id: sub-items may be removed while the bar lives.
    const auto apply = [this](CommandId id, const CommandState& state) {
      RibbonElement* element = model_.FindByID(id);
      if (!element) return;
      element->SetEnabled(state.enabled);
      element->SetChecked(state.checked);
      // Enabled and checked are always applied; text and image only when the state carries them.
      if (state.text) element->SetText(*state.text);
      if (state.image) element->SetImageIndex(*state.image);
    };
    if (element->Id() != 0) tokens_.push_back(router_->Subscribe(element->Id(), apply));
    // A colour button's picker and default ids have no element of their own. Their latest state is
    // kept in subStates_ for FillColorMenu, and is applied straight away to the menu action if
    // that menu has already been filled.
    if (auto* color = dynamic_cast<RibbonColorButton*>(element)) {
      for (CommandId sub : {color->PickerId(), color->DefaultId()})
        if (sub != 0)
          tokens_.push_back(router_->Subscribe(sub, [this](CommandId id, const CommandState& state) {
            subStates_[id] = state;
            if (const auto it = subActions_.find(id); it != subActions_.end()) it->second->setEnabled(state.enabled);
          }));
    }
  }
  // Recent-file ids run from recentFirst for recentCount ids; with recentFirst 100 and count 4
  // they are 100 to 103. BuildApplicationMenu numbers the entries of RecentFiles the same way.
  const auto& app = model_.Application();
  for (int i = 0; i < app.recentCount; ++i)
    tokens_.push_back(router_->Subscribe(app.recentFirst + static_cast<CommandId>(i),
                                         [this](CommandId id, const CommandState& state) {
                                           subStates_[id] = state;
                                           if (const auto it = subActions_.find(id); it != subActions_.end())
                                             it->second->setEnabled(state.enabled);
                                         }));
}

// Tokens are handed back only when a router is set. subStates_ is emptied so a reload starts
// without stale states; subActions_ is emptied by Rebuild instead.
void RibbonBar::Unsubscribe() {
  if (router_)
    for (int token : tokens_) router_->Unsubscribe(token);
  tokens_.clear();
  subStates_.clear();
}

// Id 0 stands for "no command" throughout, and nothing runs before Create has set a router.
void RibbonBar::Run(CommandId id) {
  if (router_ && id != 0) router_->Execute(id);
}

// The accent colours the application button, the selected tab, hover, pressed and checked states
// and the slider. Colour swatches pick it up the next time their menu opens.
void RibbonBar::SetAccentColor(const QColor& color) {
  accent_ = color;
  ApplyStyle();
}

int RibbonBar::TabCount() const { return tabs_->count(); }
int RibbonBar::ActiveTab() const { return tabs_->currentIndex(); }
void RibbonBar::SetActiveTab(int index) { tabs_->setCurrentIndex(index); }

// Returns null when the id is unknown or its element has no widget: hidden elements, separators,
// and menu entries, which have only an action.
QWidget* RibbonBar::ElementWidget(CommandId id) const {
  const RibbonElement* element = model_.FindByID(id);
  const auto it = views_.find(element);
  return it == views_.end() ? nullptr : it->second.widget;
}

// Any number of changes within one pass of the event loop lead to one Rebuild. A direct Rebuild in
// between clears the flag, so the queued lambda then does nothing. The timer is tied to this, so
// it is dropped if the bar is destroyed first.
void RibbonBar::ScheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) Rebuild();
  });
}

// Unlike ScheduleRebuild, this rebuilds at once.
void RibbonBar::RecalcLayout() { Rebuild(); }

void RibbonBar::OnChanged(RibbonElement& element, bool layout) {
  if (layout)
    ScheduleRebuild();
  else
    Sync(element);
}

QString RibbonBar::DisplayText(const RibbonElement& element, bool large) const {
  const QString text = WithMnemonic(Q(element.Text()), element.Keys());
  return large ? TwoLines(text) : text;
}

// The tool tip is rich text: a bold title (the tool-tip text, else the element text), then a line
// break and the description. It is only the description when there is no title, and only the bold
// title when there is no description.
QString RibbonBar::ToolTip(const RibbonElement& element) const {
  QString title = Q(element.ToolTipText().empty() ? element.Text() : element.ToolTipText()).toHtmlEscaped();
  title.remove(u'&');
  const QString description = Q(element.Description()).toHtmlEscaped();
  if (title.isEmpty()) return description;
  return description.isEmpty() ? QStringLiteral("<b>%1</b>").arg(title)
                               : QStringLiteral("<b>%1</b><br>%2").arg(title, description);
}

// An element whose image has no icon name gets a null icon, so it shows text only. The size is
// given at 96 DPI and scaled here.
QIcon RibbonBar::ElementIcon(const RibbonElement& element, int size) const {
  const std::string icon = model_.ImageIcon(element.ImageIndex());
  if (icon.empty()) return {};
  const int px = ScaleByDpi(size, dpi_);
  if (const auto* color = dynamic_cast<const RibbonColorButton*>(&element)) {
    // The icon above a bar of the chosen colour.
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // For a 32 px icon: bar = max(3, 32/6) = 5 and side = 32 - 5 - 1 = 26. The icon is drawn at x
    // = 3, y = 0, and the colour fills (1, 27, 30, 5).
    const int bar = std::max(3, px / 6);
    const int side = px - bar - 1;
    painter.drawPixmap((px - side) / 2, 0, RenderSvg(icon, side));
    painter.fillRect(QRect(1, px - bar, px - 2, bar), FromColorRef(color->GetColor()));
    painter.setPen(QColor(0x37, 0x47, 0x4f));
    // With a 1 px pen, drawRect covers one pixel more than the width and height, so px - 3 and bar
    // - 1 make the outline cover exactly the filled bar.
    painter.drawRect(QRect(1, px - bar, px - 3, bar - 1));
    return QIcon(pixmap);
  }
  return QIcon(RenderSvg(icon, px));
}

void RibbonBar::ApplyStyle() {
  // px converts a size given at 96 DPI into a scaled "Npx" string for the style sheet.
  const auto px = [this](int v) { return QString::number(ScaleByDpi(v, dpi_)) + QStringLiteral("px"); };
  const QString accent = accent_.name();
  // Two lighter shades of the accent are used: light (185) for hover and selected menu items, mid
  // (150) for pressed or checked buttons, and the slider fill.
  const QString light = accent_.lighter(185).name();
  const QString mid = accent_.lighter(150).name();
  setStyleSheet(
      QStringLiteral("#RibbonBar { background: #eef1f2; }"
                     "#RibbonBar QTabBar::tab { background: transparent; color: #2e3a3f; border: 1px solid transparent;"
                     "  border-bottom: none; padding: %1 %2; margin-top: %3; }"
                     "#RibbonBar QTabBar::tab:selected { background: #fbfcfc; border-color: #cfd6d9; color: %4;"
                     "  border-top-left-radius: %3; border-top-right-radius: %3; }"
                     "#RibbonBar QTabBar::tab:hover:!selected { color: %4; }"
                     "#RibbonApplicationButton { background: %4; color: white; border: none; font-weight: 600;"
                     "  padding: %1 %5; margin-right: %3; }"
                     "#RibbonApplicationButton:hover { background: %6; }"
                     "#RibbonApplicationButton::menu-indicator { image: none; width: 0; }"
                     "#RibbonPages { background: #fbfcfc; border-top: 1px solid #cfd6d9;"
                     "  border-bottom: 1px solid #cfd6d9; }"
                     "#RibbonPanelCaption { color: #5d6a70; }"
                     "#RibbonPanelSeparator { background: #dce2e4; }"
                     "#RibbonPages QToolButton { background: transparent; border: 1px solid transparent;"
                     "  border-radius: %3; padding: 1px %3; color: #1f2a2e; }"
                     "#RibbonPages QToolButton:hover { background: %7; border-color: %8; }"
                     "#RibbonPages QToolButton:pressed, #RibbonPages QToolButton:checked"
                     "  { background: %8; border-color: %4; }"
                     "#RibbonPages QToolButton:disabled { color: #9aa5aa; }"
                     "#RibbonPages QToolButton::menu-indicator { image: none; width: 0px; }"
                     "#RibbonPages QLabel:disabled, #RibbonPages QCheckBox:disabled { color: #9aa5aa; }"
                     "#RibbonPages QLineEdit, #RibbonPages QComboBox { background: white; border: 1px solid #bfc8cc;"
                     "  border-radius: 2px; padding: 0px %3; min-height: %9; color: #1f2a2e; }"
                     "#RibbonPages QLineEdit:focus, #RibbonPages QComboBox:focus { border-color: %4; }"
                     "#RibbonPages QLineEdit:disabled, #RibbonPages QComboBox:disabled { background: #f1f3f4;"
                     "  color: #9aa5aa; }")
          .arg(px(4), px(14), px(2), accent, px(18), accent_.darker(115).name(), light, mid, px(18)) +
      QStringLiteral("#RibbonPages QCheckBox { spacing: %1; }"
                     "#RibbonPages QCheckBox::indicator { width: %2; height: %2; }"
                     "#RibbonPages QSlider { min-height: %3; }"
                     "#RibbonPages QSlider::groove:horizontal { height: %4; background: #cfd6d9; border-radius: 2px; }"
                     "#RibbonPages QSlider::sub-page:horizontal { background: %5; border-radius: 2px; }"
                     "#RibbonPages QSlider::handle:horizontal { width: %6; margin: -%7 0px; background: white;"
                     "  border: 1px solid %8; border-radius: %9; }"
                     "#RibbonPages QSlider::handle:horizontal:disabled { border-color: #bfc8cc; }")
          .arg(px(5), px(13), px(18), px(4), mid, px(12), px(5), accent, px(6)) +
      QStringLiteral("#RibbonPageScroller, #RibbonPageScroller > QWidget > QWidget { background: transparent; }"
                     "#RibbonPageScroller QScrollBar:horizontal { height: %1; background: transparent; }"
                     "#RibbonPageScroller QScrollBar::handle:horizontal { background: #c4cdd1; border-radius: 2px;"
                     "  min-width: %2; }"
                     "#RibbonPageScroller QScrollBar::add-line, #RibbonPageScroller QScrollBar::sub-line"
                     "  { width: 0px; }"
                     "#RibbonPageScroller QScrollBar::add-page, #RibbonPageScroller QScrollBar::sub-page"
                     "  { background: transparent; }")
          .arg(px(kScrollBar), px(40)) +
      QStringLiteral("QMenu { background: white; border: 1px solid #bfc8cc; padding: %1 0px; }"
                     "QMenu::item { padding: %3 %4 %3 %2; color: #1f2a2e; }"
                     "QMenu::item:disabled { color: #9aa5aa; }"
                     "QMenu::item:selected { background: %5; }"
                     "QMenu::icon { padding-left: %6; }"
                     "QMenu::separator { height: 1px; background: #dce2e4; margin: %1 %6; }"
                     "#RibbonMenuTitle { color: #5d6a70; font-weight: 600; padding: %3 %6; }")
          .arg(px(3), px(kMenuIcon + 16), px(4), px(24), light, px(8)));
}

// The menu is rebuilt from the model each time. The recent-files block goes just before the item
// at recentIndex, or after all items when recentIndex is past the end.
void RibbonBar::BuildApplicationMenu() {
  appMenu_->clear();
  const auto& app = model_.Application();
  appButton_->setText(WithMnemonic(Q(app.text), app.keys));
  const auto addRecent = [&] {
    // With recentCount 0 there is no block at all, not even the heading.
    if (app.recentCount == 0) return;
    auto* title = new QLabel(QStringLiteral("Recent files"));
    title->setObjectName(QStringLiteral("RibbonMenuTitle"));
    QFont small = font();
    small.setPixelSize(ScaleByDpi(11, dpi_));
    title->setFont(small);
    auto* heading = new QWidgetAction(appMenu_);
    heading->setDefaultWidget(title);
    heading->setText(title->text());
    // The heading is a disabled widget action; its text is set as well, so the action also has the
    // heading's text and not only the label.
    heading->setEnabled(false);
    appMenu_->addAction(heading);
    const auto& files = model_.RecentFiles();
    // Entries follow the files actually listed, and their ids are assigned by list index from
    // recentFirst.
    for (std::size_t i = 0; i < files.size(); ++i) {
      const CommandId id = app.recentFirst + static_cast<CommandId>(i);
      const QString path = Q(files[i]);
      QAction* action = appMenu_->addAction(
          QStringLiteral("&%1  %2").arg(i + 1).arg(QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&"))));
      action->setToolTip(path);
      // A state that arrived before the menu was built is applied here; later states reach the
      // action through subActions_.
      if (const auto it = subStates_.find(id); it != subStates_.end()) action->setEnabled(it->second.enabled);
      connect(action, &QAction::triggered, this, [this, id] { Run(id); });
      subActions_[id] = action;
    }
    if (files.empty()) appMenu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
  };
  for (std::size_t i = 0; i < app.items.size(); ++i) {
    if (i == app.recentIndex) addRecent();
    RibbonElement& item = *app.items[i];
    // Hidden items are left out; separators become menu separators and get no view.
    if (!model_.IsShown(item)) continue;
    if (item.Kind() == RibbonKind::Separator) {
      appMenu_->addSeparator();
      continue;
    }
    // The action starts without text; Sync then fills in its text with the key, enabled and
    // checked state, tip and icon.
    QAction* action = appMenu_->addAction(QString());
    const CommandId id = item.Id();
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    views_[&item].action = action;
    Sync(item);
  }
  if (app.recentIndex >= app.items.size()) addRecent();
}

// Everything is rebuilt from scratch. views_ and subActions_ are emptied before the widgets and
// actions they point to are deleted. The previous tab is restored afterwards.
void RibbonBar::Rebuild() {
  rebuildPending_ = false;
  // Without tabs, currentIndex is -1, so this falls back to 0.
  const int current = std::max(tabs_->currentIndex(), 0);
  views_.clear();
  subActions_.clear();
  while (tabs_->count() > 0) tabs_->removeTab(0);
  while (pages_->count() > 0) {
    QWidget* page = pages_->widget(0);
    pages_->removeWidget(page);
    // removeWidget only takes the page out of the stack, so it is deleted here.
    delete page;
  }
  QFont font = this->font();
  // The font is set in pixels, 12 at 96 DPI scaled, and handed to the button, the tab bar and the
  // menu; panels and elements later copy it from the bar.
  font.setPixelSize(ScaleByDpi(12, dpi_));
  setFont(font);
  appButton_->setFont(font);
  tabs_->setFont(font);
  appMenu_->setFont(font);
  appMenu_->setStyle(MenuStyleFor(dpi_));
  ApplyStyle();
  BuildApplicationMenu();
  BuildShortcuts();
  appButton_->setVisible(!model_.Tabs().empty());

  for (const auto& tab : model_.Tabs()) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(ScaleByDpi(4, dpi_), ScaleByDpi(3, dpi_), ScaleByDpi(4, dpi_), ScaleByDpi(1, dpi_));
    row->setSpacing(ScaleByDpi(3, dpi_));
    bool first = true;
    for (const auto& panel : tab.panels) {
      QWidget* built = BuildPanel(panel);
      if (!built) continue;
      // A one-pixel line goes between panels, never before the first. A panel with nothing shown
      // returns null and adds neither a line nor a widget.
      if (!first) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("RibbonPanelSeparator"));
        line->setAttribute(Qt::WA_StyledBackground);
        line->setFixedWidth(1);
        row->addWidget(line);
      }
      row->addWidget(built);
      first = false;
    }
    row->addStretch(1);
    // A window narrower than the tab scrolls it sideways rather than cutting
    // panels off.
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("RibbonPageScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    pages_->addWidget(scroller);
    tabs_->addTab(WithMnemonic(Q(tab.name), tab.keys));
  }
  // The height fits one panel row, its caption and the scroll bar: 97 px at 96 DPI.
  pages_->setFixedHeight(ScaleByDpi(kContentHeight + 24 + kScrollBar, dpi_));
  if (tabs_->count() > 0) {
    // The index is clamped to the new tab count, so tab 4 with three tabs left becomes tab 2.
    tabs_->setCurrentIndex(std::min(current, tabs_->count() - 1));
    // Set directly because currentChanged is not emitted when the index stays as it was, for
    // example at 0.
    pages_->setCurrentIndex(tabs_->currentIndex());
  }
}

// Previous key actions are deleted and remade. An element gets one only when it has a command id,
// is shown, and its Shortcut names one of the standard commands in StandardShortcut. Each action
// is bound to the router by id and kept in shortcuts_ by that id.
void RibbonBar::BuildShortcuts() {
  for (const auto& [id, action] : shortcuts_) delete action;
  shortcuts_.clear();
  if (!router_) return;
  // The bar is always shown in its window, so its actions' keys work
  // wherever the focus is in that window, also for elements on a tab that
  // is not open or in the closed main menu.
  for (RibbonElement* element : model_.AllElements()) {
    if (element->Id() == 0 || !model_.IsShown(*element)) continue;
    const QKeySequence key = StandardShortcut(element->Shortcut());
    if (key.isEmpty()) continue;
    auto* action = new QAction(Q(element->Text()), this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    router_->BindAction(*action, element->Id());
    shortcuts_[element->Id()] = action;
  }
}

// Returns an empty sequence for ids that have no key action.
QKeySequence RibbonBar::ShortcutOf(CommandId id) const {
  const auto it = shortcuts_.find(id);
  return it == shortcuts_.end() ? QKeySequence() : it->second->shortcut();
}

// A large element takes a whole column and ends the current small column. Small A, small B, large
// L, small C give columns [A, B], L and [C]. A panel with nothing shown is deleted, and null is
// returned.
QWidget* RibbonBar::BuildPanel(const RibbonModel::Panel& panel) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(ScaleByDpi(2, dpi_), 0, ScaleByDpi(2, dpi_), 0);
  layout->setSpacing(0);
  auto* content = new QWidget;
  content->setFixedHeight(ScaleByDpi(kContentHeight, dpi_));
  auto* columns = new QHBoxLayout(content);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(ScaleByDpi(2, dpi_));
  QVBoxLayout* column = nullptr;
  int rows = 0;
  bool any = false;
  for (const auto& element : panel.elements) {
    if (!model_.IsShown(*element)) continue;
    any = true;
    if (element->IsLarge()) {
      columns->addWidget(BuildElement(*element, true));
      column = nullptr;
      continue;
    }
    if (!column || rows == kRowsPerColumn) {
      column = new QVBoxLayout;
      column->setSpacing(ScaleByDpi(1, dpi_));
      column->setContentsMargins(ScaleByDpi(2, dpi_), ScaleByDpi(1, dpi_), ScaleByDpi(2, dpi_), ScaleByDpi(1, dpi_));
      columns->addLayout(column);
      rows = 0;
    }
    column->addWidget(BuildElement(*element, false), 0, Qt::AlignLeft);
    ++rows;
    // A column that has just been filled gets its bottom stretch here.
    if (rows == kRowsPerColumn) column->addStretch(1);
  }
  if (!any) {
    delete box;
    return nullptr;
  }
  // Columns that were not filled keep their elements at the top.
  for (int i = 0; i < columns->count(); ++i)
    if (auto* c = qobject_cast<QVBoxLayout*>(columns->itemAt(i)->layout()); c && c->count() < kRowsPerColumn + 1)
      c->addStretch(1);
  layout->addWidget(content);
  // The panel's name is shown centred under its elements, 18 px high with an 11 px font at 96 DPI.
  auto* caption = new QLabel(Q(panel.name));
  caption->setObjectName(QStringLiteral("RibbonPanelCaption"));
  caption->setAlignment(Qt::AlignCenter);
  QFont small = font();
  small.setPixelSize(ScaleByDpi(11, dpi_));
  caption->setFont(small);
  caption->setFixedHeight(ScaleByDpi(18, dpi_));
  layout->addWidget(caption);
  return box;
}

// The element kind picks the widget. The widget, any caption label and any menu actions go into
// views_, and Sync then fills in their content. The widget to place in the panel is returned.
QWidget* RibbonBar::BuildElement(RibbonElement& element, bool large) {
  View view;
  const CommandId id = element.Id();
  const int rowHeight = ScaleByDpi(22, dpi_);
  // A caption before a field (edit, combo, slider).
  const auto labelled = [&](QWidget* field) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ScaleByDpi(6, dpi_));
    view.label = new QLabel;
    // The label is the field's buddy, so the label's mnemonic moves focus into the field.
    view.label->setBuddy(field);
    row->addWidget(view.label);
    row->addWidget(field);
    holder->setFixedHeight(rowHeight);
    return holder;
  };
  QWidget* shown = nullptr;
  switch (element.Kind()) {
    case RibbonKind::Button:
    case RibbonKind::ColorButton: {
      auto* button = new QToolButton;
      button->setAutoRaise(true);
      button->setFocusPolicy(Qt::TabFocus);
      if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(ScaleByDpi(kLargeIcon, dpi_), ScaleByDpi(kLargeIcon, dpi_)));
        button->setFixedHeight(ScaleByDpi(kContentHeight - 2, dpi_));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(ScaleByDpi(kSmallIcon, dpi_), ScaleByDpi(kSmallIcon, dpi_)));
        button->setFixedHeight(rowHeight);
      }
      // The colour menu is filled each time it is about to open, so the swatches mark the current
      // colour. InstantPopup makes the whole button open the menu.
      if (auto* color = dynamic_cast<RibbonColorButton*>(&element)) {
        auto* menu = new QMenu(button);
        menu->setFont(font());
        menu->setStyle(MenuStyleFor(dpi_));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        connect(menu, &QMenu::aboutToShow, this, [this, color, menu] { FillColorMenu(*color, *menu); });
      } else if (!element.SubItems().empty()) {
        auto* menu = new QMenu(button);
        menu->setFont(font());
        menu->setStyle(MenuStyleFor(dpi_));
        for (const auto& sub : element.SubItems()) {
          if (sub->Kind() == RibbonKind::Separator) {
            menu->addSeparator();
            continue;
          }
          QAction* action = menu->addAction(Q(sub->Text()));
          const CommandId subId = sub->Id();
          connect(action, &QAction::triggered, this, [this, subId] { Run(subId); });
          views_[sub.get()].action = action;
          Sync(*sub);
        }
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
      // Qt flips a checkable button on click. Sync after the command sets it back to whatever
      // checked state the element holds then.
      connect(button, &QToolButton::clicked, this, [this, id, &element] {
        Run(id);
        Sync(element);
      });
      shown = view.widget = button;
      break;
    }
    case RibbonKind::CheckBox: {
      auto* box = new QCheckBox;
      box->setFixedHeight(rowHeight);
      // The same applies to the check box: Qt flips it, and Sync then shows the element's checked
      // state after the command ran.
      connect(box, &QCheckBox::clicked, this, [this, id, &element] {
        Run(id);
        Sync(element);
      });
      shown = view.widget = box;
      break;
    }
    case RibbonKind::Edit: {
      auto* edit = new QLineEdit;
      edit->setFixedWidth(ScaleByDpi(static_cast<RibbonEdit&>(element).Width(), dpi_));
      auto* model = static_cast<RibbonEdit*>(&element);
      // Enter stores the typed text in the element before Run, so the command finds the text as
      // typed.
      connect(edit, &QLineEdit::returnPressed, this, [this, id, model, edit] {
        model->SetEditText(edit->text().toStdString());
        Run(id);
      });
      view.widget = edit;
      shown = labelled(edit);
      break;
    }
    case RibbonKind::ComboBox: {
      auto* combo = new QComboBox;
      auto* model = static_cast<RibbonComboBox*>(&element);
      combo->setFixedWidth(ScaleByDpi(model->Width(), dpi_));
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      // activated is emitted only for the user's choice, not for setCurrentIndex in Sync, so
      // syncing runs no command.
      connect(combo, &QComboBox::activated, this, [this, id, model](int index) {
        model->SelectItem(index);
        Run(id);
      });
      view.widget = combo;
      shown = labelled(combo);
      break;
    }
    case RibbonKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal);
      auto* model = static_cast<RibbonSlider*>(&element);
      slider->setFixedWidth(ScaleByDpi(model->Width(), dpi_));
      slider->setFocusPolicy(Qt::StrongFocus);
      // valueChanged is also emitted when Sync sets range or value; syncing_ keeps those from
      // running the command. Every value passed while dragging runs it.
      connect(slider, &QSlider::valueChanged, this, [this, id, model](int value) {
        if (syncing_) return;
        model->SetPos(value);
        Run(id);
      });
      view.widget = slider;
      shown = labelled(slider);
      break;
    }
    case RibbonKind::Label: {
      auto* label = new QLabel;
      label->setFixedHeight(rowHeight);
      shown = view.widget = label;
      break;
    }
    case RibbonKind::Separator: {
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("RibbonPanelSeparator"));
      line->setAttribute(Qt::WA_StyledBackground);
      line->setFixedSize(large ? 1 : ScaleByDpi(40, dpi_), large ? ScaleByDpi(kContentHeight - 8, dpi_) : 1);
      return line;
    }
  }
  // Elements keep the width their text needs; a narrow window scrolls the tab.
  if (shown) shown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A field inside a labelled row also keeps a fixed size, so the row does not stretch it.
  if (view.widget && view.widget != shown) view.widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (view.widget) view.widget->setFont(font());
  if (view.label) view.label->setFont(font());
  views_[&element] = view;
  Sync(element);
  return shown;
}

// Each opening rebuilds the menu. The sub-id actions are dropped from subActions_ before clear()
// deletes the menu's actions, and are then added again.
void RibbonBar::FillColorMenu(RibbonColorButton& element, QMenu& menu) {
  menu.clear();
  subActions_.erase(element.PickerId());
  subActions_.erase(element.DefaultId());
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  const int gap = ScaleByDpi(4, dpi_);
  layout->setContentsMargins(gap * 2, gap * 2, gap * 2, gap);
  layout->setSpacing(gap);
  const int swatch = ScaleByDpi(22, dpi_);
  const auto& palette = element.Palette();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    auto* button = new QToolButton;
    button->setFixedSize(swatch, swatch);
    const QColor c = FromColorRef(palette[i].color);
    // The swatch of the current colour gets a 2 px accent border; the others get 1 px grey.
    const bool chosen = palette[i].color == element.GetColor();
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2px solid %3; border-radius: 2px; }"
                                         "QToolButton:hover { border: %4px solid %5; }")
                              .arg(c.name())
                              .arg(chosen ? 2 : 1)
                              .arg(chosen ? accent_.name() : QStringLiteral("#8d999e"))
                              .arg(2)
                              .arg(accent_.name()));
    button->setToolTip(Q(palette[i].name));
    const COLORREF value = palette[i].color;
    const CommandId id = element.Id();
    // The menu is closed first; then the colour is stored in the element before the command runs,
    // so the command reads the new colour.
    connect(button, &QToolButton::clicked, this, [this, &element, &menu, value, id] {
      menu.close();
      element.SetColor(value);
      Run(id);
    });
    // Swatches fill eight per row: with 10 colours, colour 9 sits at row 1, column 1.
    layout->addWidget(button, static_cast<int>(i / 8), static_cast<int>(i % 8));
  }
  auto* holder = new QWidgetAction(&menu);
  holder->setDefaultWidget(grid);
  menu.addAction(holder);
  menu.addSeparator();
  for (const auto& [sub, text] :
       {std::pair{element.PickerId(), element.PickerText()}, std::pair{element.DefaultId(), element.DefaultText()}}) {
    // An id of 0 means the button has no such entry. A state received earlier decides whether the
    // entry is enabled.
    if (sub == 0) continue;
    QAction* action = menu.addAction(Q(text));
    const CommandId subId = sub;
    connect(action, &QAction::triggered, this, [this, subId] { Run(subId); });
    if (const auto it = subStates_.find(sub); it != subStates_.end()) action->setEnabled(it->second.enabled);
    subActions_[sub] = action;
  }
}

// Copies the element's state into its widgets and actions. syncing_ is saved and restored, not
// just cleared, so a Sync run from inside another keeps the flag up until the outer one ends.
void RibbonBar::Sync(RibbonElement& element) {
  const auto it = views_.find(&element);
  if (it == views_.end()) return;
  const View& view = it->second;
  const bool wasSyncing = syncing_;
  syncing_ = true;
  if (view.action) {
    // A menu entry shows its key beside its text (the key itself is the
    // bar's, see BuildShortcuts).
    const QKeySequence key = StandardShortcut(element.Shortcut());
    // The key follows a tab, so the menu shows it in its shortcut column ("Save\tCtrl+S"). The
    // action itself gets no key; the key belongs to the bar's action from BuildShortcuts.
    view.action->setText(key.isEmpty() ? Q(element.Text())
                                       : Q(element.Text()) + u'\t' + key.toString(QKeySequence::NativeText));
    view.action->setEnabled(element.IsEnabled());
    // An action is made checkable only while the element is checked, so an unchecked element shows
    // as a plain entry.
    view.action->setCheckable(element.IsChecked());
    view.action->setChecked(element.IsChecked());
    view.action->setToolTip(ToolTip(element));
    // Without an image (index below 0) the action keeps whatever icon it had.
    if (element.ImageIndex() >= 0) view.action->setIcon(ElementIcon(element, kMenuIcon));
  }
  if (view.label) {
    view.label->setText(WithMnemonic(Q(element.Text()), element.Keys()));
    // A caption with empty text is hidden, leaving the field alone in its row.
    view.label->setVisible(!element.Text().empty());
    view.label->setEnabled(element.IsEnabled());
  }
  if (QWidget* w = view.widget) {
    w->setEnabled(element.IsEnabled());
    w->setToolTip(ToolTip(element));
    if (view.label) view.label->setToolTip(ToolTip(element));
    if (auto* button = qobject_cast<QToolButton*>(w)) {
      button->setText(DisplayText(element, element.IsLarge()));
      KeepAltKey(*button, element.Keys());
      button->setIcon(ElementIcon(element, element.IsLarge() ? kLargeIcon : kSmallIcon));
      button->setCheckable(element.IsChecked());
      button->setChecked(element.IsChecked());
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
      box->setText(DisplayText(element, false));
      KeepAltKey(*box, element.Keys());
      box->setChecked(element.IsChecked());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      auto& model = static_cast<RibbonComboBox&>(element);
      QStringList items;
      for (int i = 0; i < model.GetCount(); ++i) items << Q(model.GetItem(i));
      QStringList shownItems;
      for (int i = 0; i < combo->count(); ++i) shownItems << combo->itemText(i);
      // Items are replaced only when the list differs, so a Sync with unchanged items leaves them
      // as they are. Index and edit text then come from the model.
      if (items != shownItems) {
        combo->clear();
        combo->addItems(items);
      }
      combo->setEditable(model.IsEditable());
      combo->setCurrentIndex(model.GetCurSel());
      if (model.IsEditable() && combo->currentText() != Q(model.GetEditText()))
        combo->setEditText(Q(model.GetEditText()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      const auto& model = static_cast<RibbonEdit&>(element);
      const QString text = Q(model.GetEditText());
      if (edit->text() != text) edit->setText(text);
      // The number watch is installed only on an edit that has none yet, so later Syncs keep the
      // first watch.
      if (model.GetNumberBox() && WatchedNumberBox(*edit) == nullptr) WatchNumberTyping(*edit, *model.GetNumberBox());
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
      const auto& model = static_cast<RibbonSlider&>(element);
      // The range is set before the value, since a QSlider clamps its value to its current range.
      slider->setRange(model.GetRangeMin(), model.GetRangeMax());
      slider->setPageStep(model.GetPageSize());
      slider->setValue(model.GetPos());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(Q(element.Text()));
    }
  }
  syncing_ = wasSyncing;
}

}  // namespace ORV::UI
