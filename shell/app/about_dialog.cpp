/*
 * Builds the About dialog: a fixed-size frame with the program's icon, a version label, a
 * startup-check box, an update button and Close. The constructor places the children in dialog
 * units and wires their signals; OnInitDialog then fills in the icon, the version text and the
 * box's state. The box writes straight to the caller's bool, held by reference, so that bool must
 * outlive the dialog; the update button calls the given callback only when one was given.
 */
#include "shell/app/about_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>

#include "core/base/dpi.h"
#include "platform/ui/resources.h"
#include "shell/app/program_version.h"

#ifndef ORV_GIT_INFO
// A build without the macro shows empty parentheses: name N and version V give "N, Version:V ()".
#define ORV_GIT_INFO ""
#endif

namespace ORV::Shell {
namespace {

UI::DialogFrame Frame() {
  UI::DialogFrame frame;
  frame.caption = QStringLiteral("About Tarvix");
  frame.widthDlu = 275;
  frame.heightDlu = 190;
  return frame;
}

// The program's icon at 32 pixels at 96 DPI, scaled with the DPI.
QPixmap ProgramIcon() {
  const int side = ScaleByDpi(32, QueryDpi());
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  // Without the resource the pixmap stays transparent, so the label shows an empty square of that
  // side.
  if (const auto data = UI::FindResource("icons/program.svg")) {
    QSvgRenderer renderer(QByteArray(data->data(), static_cast<qsizetype>(data->size())));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The renderer draws the whole image scaled to the painter's device, the full pixmap.
    renderer.render(&painter);
  }
  return pixmap;
}

}  // namespace

ProgramVersion ProgramVersionInfo() { return ProgramVersion{"Tarvix 5", kProgramVersion, ORV_GIT_INFO}; }

QString AboutVersionText(const ProgramVersion& version) {
  return QStringLiteral("%1, Version:%2 (%3)")
      .arg(QString::fromStdString(version.productName), QString::fromStdString(version.productVersion),
           QString::fromStdString(version.gitInfo));
}

CAboutDlg::CAboutDlg(ProgramVersion version, std::function<void()> checkForUpdates, bool& checkAtStartup,
                     QWidget* owner)
    : Dialog(Frame(), owner),
      versionInfo_(std::move(version)),
      checkForUpdates_(std::move(checkForUpdates)),
      checkAtStartup_(checkAtStartup),
      icon_(new QLabel(this)),
      version_(new QLabel(this)),
      update_(new QPushButton(QStringLiteral("Software update check"), this)),
      startupCheck_(new QCheckBox(QStringLiteral("Check server at startup for software update"), this)),
      close_(new QPushButton(QStringLiteral("Close"), this)) {
  icon_->setGeometry(MapDialogRect(12, 12, 24, 24));
  icon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The control ids are kept as the labels' object names, in decimal.
  version_->setObjectName(QString::number(kIdVersionLabel));
  version_->setGeometry(MapDialogRect(44, 14, 220, 40));
  version_->setWordWrap(true);
  version_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  startupCheck_->setObjectName(QString::number(kIdCheckAtStartup));
  startupCheck_->setGeometry(MapDialogRect(44, 62, 220, 12));
  update_->setObjectName(QString::number(kIdUpdateCheck));
  update_->setGeometry(MapDialogRect(44, 80, 110, 16));
  close_->setGeometry(MapDialogRect(210, 168, 56, 16));
  close_->setDefault(true);
  QObject::connect(close_, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(update_, &QPushButton::clicked, this, [this] {
    if (checkForUpdates_) checkForUpdates_();
  });
  // clicked fires only on a user's click, not on the setChecked in OnInitDialog, so opening the
  // dialog writes nothing back.
  QObject::connect(startupCheck_, &QCheckBox::clicked, this, [this] { OnCheckAtStartup(); });
}

bool CAboutDlg::OnInitDialog() {
  const QPixmap icon = ProgramIcon();
  icon_->setPixmap(icon);
  icon_->resize(icon.size());
  version_->setText(AboutVersionText(versionInfo_));
  // The box starts from the caller's bool as it stands when the dialog opens.
  startupCheck_->setChecked(checkAtStartup_);
  return true;
}

// Written on every click, so the choice holds however the dialog is closed.
void CAboutDlg::OnCheckAtStartup() { checkAtStartup_ = startupCheck_->isChecked(); }

}  // namespace ORV::Shell
