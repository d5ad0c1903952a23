/*
 * Shows a microscope's light level and chamber temperature in a docking pane, and passes the
 * user's light and camera choices to MicroscopePaneLogic, which does the device work through the
 * pane's own worker runner. Samples arrive as WM_NEW_SAMPLE messages whose ticket picks the sample
 * out of the shared inbox. The logic takes each sample and calls back through onChanged, and
 * ShowState then copies the logic's state into the controls. The controls exist only once OnCreate
 * has run, so ShowState does nothing before that.
 */
#include "instruments/ui/microscope_pane.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "instruments/microscope.h"
#include "instruments/ui/instrument_pane_parts.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/painting.h"
#include "platform/ui/string_table.h"

using namespace ORV::UI;

// The object name is kObjectNamePrefix followed by options.index (index 2 appends "2"), so each
// microscope pane gets its own name. The logic holds a reference to *runner_, and it learns from
// the product type whether this is the incubation chamber.
CMicroscopePane::CMicroscopePane(const ORV::InstrumentPaneContext& context, ORV::Microscope* device,
                                 const Options& options, const QString& title, QWidget* parent)
    : DockingPane(context.configuration, QString::fromLatin1(kObjectNamePrefix) + QString::number(options.index), title,
                  parent),
      experiment_(context.experiment),
      options_(options),
      inbox_(std::make_shared<ORV::SampleInbox>(Target())),
      runner_(std::make_unique<WorkerCommandRunner>(this)),
      logic_(std::make_unique<ORV::MicroscopePaneLogic>(device, *runner_, context.configuration,
                                                        context.configuration.ProductType == ORV::kIncubationChamber)) {
  SetHandler(ORV::WM_NEW_SAMPLE, [this](WPARAM w, LPARAM l) { return OnNewSample(w, l); });
  logic_->onChanged = [this] { ShowState(); };
  RepaintOwnerWhenMoved(*this);
}

// Destroys the runner before the members are torn down. At that point logic_, which was given a
// reference to the runner, and the inbox both still exist.
CMicroscopePane::~CMicroscopePane() { runner_.reset(); }

QSize CMicroscopePane::FixedSize96() const {
  // The heights match the frames drawn in OnPaint. 105 clears the light frame ending at 100, 175
  // clears the temperature frame ending at 170, and 255 clears the camera frame ending at 240.
  if (!logic_->ShowTemperature()) return {200, 105};
  return {200, options_.showCameraChoice ? 255 : 175};
}

int CMicroscopePane::OnCreate() {
  slider_ = new QSlider(Qt::Horizontal, Client());
  slider_->setObjectName(QStringLiteral("slider%1").arg(kSliderId));
  slider_->setGeometry(Rect96(30, 55, 170, 85));
  slider_->setRange(0, ORV::MicroscopePaneLogic::kMaximumLevel);
  slider_->setTickInterval(100);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setPageStep(100);
  slider_->show();
  // ShowState sets showing_ around its own setValue, so only user moves reach SliderMoved. A level
  // the logic displayed is never sent back to it as a new request.
  QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    if (!showing_) logic_->SliderMoved(position);
  });
  downButton_ = MakeIconButton(*this, QStringLiteral("-"), Rect96(10, 55, 30, 75), kLightDownId, false);
  upButton_ = MakeIconButton(*this, QStringLiteral("+"), Rect96(170, 55, 190, 75), kLightUpId, false);
  QObject::connect(downButton_, &QPushButton::clicked, this, [this] { logic_->LightDown(); });
  QObject::connect(upButton_, &QPushButton::clicked, this, [this] { logic_->LightUp(); });
  lightEdit_ = MakeValueEdit(*this, Rect96(80, 10, 120, 30), kLightEditId);
  temperatureEdit_ = MakeValueEdit(*this, Rect96(130, 140, 180, 160), kTemperatureEditId);
  temperatureEdit_->setVisible(logic_->ShowTemperature());

  cameraCombo_ = new QComboBox(Client());
  cameraCombo_->setObjectName(QStringLiteral("combo%1").arg(kCameraComboId));
  cameraCombo_->setGeometry(Rect96(80, 210, 190, 235));
  cameraCombo_->setFont(PanelFont());
  if (options_.showCameraChoice) {
    for (const std::string& name : CameraNames()) cameraCombo_->addItem(QString::fromStdString(name));
    // findText gives -1 for a configured name that the experiment does not list, which leaves the
    // combo with no selection.
    cameraCombo_->setCurrentIndex(cameraCombo_->findText(QString::fromStdString(options_.cameraName)));
    QObject::connect(cameraCombo_, &QComboBox::activated, this, [this](int position) { OnCameraSelected(position); });
    cameraCombo_->setVisible(logic_->ShowTemperature());
  } else {
    cameraCombo_->hide();
  }
  // Fills the controls once now that they exist. Before this point, ShowState returns early.
  logic_->Refresh();
  return 0;
}

void CMicroscopePane::OnPaint(QPainter& painter) {
  constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
  DrawLabel(painter, Rect96(8, 10, 120, 30), LoadQString(kIRLightString), kLeft);
  DrawEtchedFrame(painter, Rect96(5, 30, 196, 100));
  if (!logic_->ShowTemperature()) return;
  DrawLabel(painter, Rect96(8, 110, 120, 130), LoadQString(kTemperatureString), kLeft);
  DrawEtchedFrame(painter, Rect96(5, 130, 196, 170));
  // In the panel font: in the header font the label runs under the edit.
  painter.setFont(PanelFont());
  DrawLabel(painter, Rect96(15, 140, 128, 160), LoadQString(kChamberTemperatureString), kLeft);
  painter.setFont(HeaderFont());
  if (!options_.showCameraChoice) return;
  DrawLabel(painter, Rect96(8, 180, 120, 200), QStringLiteral("Attached camera"), kLeft);
  DrawEtchedFrame(painter, Rect96(5, 200, 196, 240));
  DrawLabel(painter, Rect96(8, 212, 120, 238), QStringLiteral("Camera :"), kLeft);
}

LRESULT CMicroscopePane::OnNewSample(WPARAM kind, LPARAM ticket) {
  if (kind != ORV::kDeviceMicroscope) return 0;
  // When Take yields nothing for the ticket, the message is simply consumed.
  if (auto sample = inbox_->Take<ORV::MicroscopeSample>(ticket)) logic_->TakeSample(*sample);
  return 0;
}

std::vector<std::string> CMicroscopePane::CameraNames() const {
  return experiment_.Read([](const ORV::ExperimentContents& c) { return c.cameraNames; });
}

void CMicroscopePane::OnCameraSelected(int position) {
  const std::vector<std::string> names = CameraNames();
  // Maps the combo position onto the experiment's names, read again at this moment. A position
  // outside that list, such as -1, selects an empty name.
  logic_->SelectCamera(position >= 0 && static_cast<std::size_t>(position) < names.size() ? names[position]
                                                                                          : std::string());
}

void CMicroscopePane::ShowState() {
  // onChanged can fire before OnCreate has made the controls.
  if (slider_ == nullptr) return;
  showing_ = true;
  slider_->setValue(logic_->SliderPosition());
  showing_ = false;
  slider_->setEnabled(logic_->LightEnabled());
  downButton_->setEnabled(logic_->LightEnabled());
  upButton_->setEnabled(logic_->LightEnabled());
  lightEdit_->setText(logic_->LightText());
  temperatureEdit_->setText(logic_->TemperatureText());
}
