/*
 * Runs the update check and install on worker tasks and drives the dialog's state machine around
 * them. WorkerTasks starts one future per RunCheckTask or RunUpdateTask and hands each future's
 * finished event to Track, so JoinOutstandingTasks can wait for every task still running. The task
 * bodies copy the settings under UpdateStateMutex, work on the copy, and write back only what the
 * check found, under the same lock. UpdateCheckModel is polled: a finished check goes to Act,
 * which ends the dialog or starts the update, and the update's bool becomes OK or Cancel.
 * UpdateCheckFlow wraps the presenter's dialog and shows the messages afterwards.
 */
#include "updater/update_flow.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "core/threading/async_task.h"
#include "updater/installation.h"
#include "updater/update_query.h"

namespace ORV::Freshet {

namespace {

using CheckTask = ::Utils::Threading::AsyncTask<UpdateResponses>;
using UpdateTask = ::Utils::Threading::AsyncTask<bool>;

// The finished events of the started tasks; the mutex guards the vector, which Track and
// JoinOutstandingTasks both change.
struct Outstanding {
  std::mutex mutex;
  std::vector<std::shared_ptr<const Utils::Sync::Event>> running;
};

// Never deleted, so JoinAtUnload's destructor can still reach it during static destruction,
// whatever order the other statics are destroyed in.
Outstanding& Tasks() {
  static Outstanding* tasks = new Outstanding;  // lives through the library's unload
  return *tasks;
}

// Remembers a started task; forgets the ones that have ended.
void Track(std::shared_ptr<const Utils::Sync::Event> finished) {
  // Made at the first task, so it is destroyed before the library's other
  // static state (the worker pool, libcurl's global state) when the library
  // is unloaded or the program ends: a running task never outlives them.
  static const struct JoinAtUnload {
    ~JoinAtUnload() { JoinOutstandingTasks(); }
  } joinAtUnload;
  Outstanding& t = Tasks();
  std::lock_guard lock(t.mutex);
  // Dropping events already set keeps the list from growing with every check, and those tasks need
  // no waiting.
  std::erase_if(t.running, [](const auto& e) { return e->IsSet(); });
  t.running.push_back(std::move(finished));
}

template <class Future>
std::shared_ptr<const Utils::Sync::Event> FinishedOf(const std::shared_ptr<Future>& future) {
  // The aliasing shared_ptr constructor shares ownership of the future while pointing at its
  // event, so the event outlives WorkerTasks replacing or dropping check_.
  return {future, &future->finished};
}

// The tasks hold the settings and the installed products, never the object
// that started them: a dialog may end while they run on.
class WorkerTasks : public UpdateTasks {
 public:
  WorkerTasks(FreshetSettings& settings, std::shared_ptr<OS::InstalledProducts> installed)
      : settings_(settings), installed_(std::move(installed)) {}
  void StartCheck() override {
    // The installed products are captured as a shared_ptr copy and stay alive while the task runs,
    // but the settings are captured by reference and must outlive the task.
    check_ = CheckTask([&settings = settings_, installed = installed_] {
               return RunCheckTask(settings, *installed);
             }).Start();
    Track(FinishedOf(check_));
  }
  std::optional<UpdateResponses> CheckResult() override {
    if (!check_ || !check_->IsFinished()) return std::nullopt;
    return check_->GetResult();
  }
  void StartUpdate(UpdateResponses response) override {
    // A new Notices per update, shared by the task, which writes into it, and by notices_, which
    // UpdateNotices reads once the update has ended.
    auto notices = std::make_shared<Notices>();
    notices_ = notices;
    update_ = UpdateTask([&settings = settings_, installed = installed_, response, notices] {
                return RunUpdateTask(settings, installed, response, notices.get());
              }).Start();
    Track(FinishedOf(update_));
  }
  std::optional<bool> UpdateResult() override {
    if (!update_ || !update_->IsFinished()) return std::nullopt;
    return update_->GetResult();
  }
  // The task wrote them before its future completed.
  Notices UpdateNotices() override { return UpdateResult().has_value() ? *notices_ : Notices(); }

 private:
  FreshetSettings& settings_;
  std::shared_ptr<OS::InstalledProducts> installed_;
  std::shared_ptr<CheckTask::Future> check_;
  std::shared_ptr<UpdateTask::Future> update_;
  std::shared_ptr<Notices> notices_;
};

// Copying under the lock means a task never reads the settings while another task is publishing
// into them.
FreshetSettings CopyOf(const FreshetSettings& settings) {
  std::lock_guard lock(UpdateStateMutex());
  return settings;
}

}  // namespace

std::mutex& UpdateStateMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

void JoinOutstandingTasks() {
  Outstanding& t = Tasks();
  std::vector<std::shared_ptr<const Utils::Sync::Event>> running;
  {
    std::lock_guard lock(t.mutex);
    // The list is swapped out under the lock and waited on outside it, so Track is not blocked
    // meanwhile; tasks started after the swap are not waited for.
    running.swap(t.running);
  }
  for (const auto& finished : running) finished->Wait();
}

UpdateResponses RunCheckTask(FreshetSettings& settings, const OS::InstalledProducts& installed) {
  if (IsInstallPending(CopyOf(settings))) return UpdateResponses::InstallPending;
  return CheckAndPublish(settings, installed);
}

UpdateResponses CheckAndPublish(FreshetSettings& settings, const OS::InstalledProducts& installed) {
  // The check works on the copy, and only the update list and own product are published back; any
  // other field it changed is dropped.
  FreshetSettings work = CopyOf(settings);
  bool failed = false;
  const int found = CheckForUpdates(work, installed, &failed);
  {
    std::lock_guard lock(UpdateStateMutex());
    settings.updates = std::move(work.updates);
    settings.ownProduct = std::move(work.ownProduct);
  }
  // Because a failed query leaves the earlier update list in place, a failure can still report
  // UpdateAvailable when a list from an earlier check was published.
  if (failed && found == 0) return UpdateResponses::CheckFailed;
  return found ? UpdateResponses::UpdateAvailable : UpdateResponses::NoUpdate;
}

bool RunUpdateTask(FreshetSettings& settings, std::shared_ptr<OS::InstalledProducts> installed,
                   UpdateResponses response, Notices* notices) {
  const FreshetSettings work = CopyOf(settings);
  if (response == UpdateResponses::UpdateAvailable)
    return PrepareAndInstall(work, std::move(installed), nullptr, DefaultHandOffFiles(), notices);
  if (response == UpdateResponses::InstallPending)
    return InstallStep(work, std::move(installed), nullptr, DefaultHandOffFiles(), notices) == 1;
  return false;
}

std::unique_ptr<UpdateTasks> MakeWorkerTasks(FreshetSettings& settings,
                                             std::shared_ptr<OS::InstalledProducts> installed) {
  return std::make_unique<WorkerTasks>(settings, std::move(installed));
}

UpdateCheckModel::UpdateCheckModel(UpdateTasks& tasks, bool afterCheck, AskFn ask)
    : tasks_(tasks), afterCheck_(afterCheck), ask_(std::move(ask)) {}

void UpdateCheckModel::Start() {
  if (afterCheck_) return;
  tasks_.StartCheck();
  checkRunning_ = true;
}

int UpdateCheckModel::Step() {
  // Counts 0 to 100 and wraps: 99 becomes 100, then 100 becomes 0.
  position_ = position_ >= 100 ? 0 : position_ + 1;
  return position_;
}

void UpdateCheckModel::Cancel() {
  // Only sets the result; a running check is not stopped. It is ignored once the update has
  // started, since Act clears cancelEnabled_.
  if (cancelEnabled_ && !Ended()) result_ = kDialogCancel;
}

void UpdateCheckModel::Poll() {
  // While ask_ runs, a Poll reached from a timer tick returns at once, so Act is not entered a
  // second time.
  if (asking_ || Ended()) return;
  if (updateRunning_) {
    if (const auto done = tasks_.UpdateResult()) result_ = *done ? kDialogOk : kDialogCancel;
    return;
  }
  // With afterCheck the check ran before the dialog, so the default response leads Act straight to
  // the question.
  UpdateResponses response = UpdateResponses::UpdateAvailable;
  if (checkRunning_) {
    const auto done = tasks_.CheckResult();
    if (!done) return;
    checkRunning_ = false;
    response = *done;
  } else if (!afterCheck_) {
    return;
  }
  Act(response);
}

void UpdateCheckModel::Act(UpdateResponses response) {
  switch (response) {
    case UpdateResponses::NoUpdate:
      text_ = kNoUpdateText;
      result_ = kDialogNo;
      return;
    case UpdateResponses::CheckFailed:
      text_ = kCheckFailedText;
      result_ = kDialogCheckFailed;
      return;
    case UpdateResponses::UpdateAvailable: {
      text_ = kUpdateAvailableText;
      asking_ = true;
      // An empty ask_ counts as No, which ends the dialog with Cancel.
      const bool yes = ask_ && ask_();
      asking_ = false;
      if (!yes) {
        result_ = kDialogCancel;
        return;
      }
      break;
    }
    case UpdateResponses::InstallPending:
      // A pending install goes on to the update without asking.
      break;
  }
  text_ = kDownloadingText;
  cancelEnabled_ = false;
  tasks_.StartUpdate(response);
  updateRunning_ = true;
  afterCheck_ = false;
}

int HeadlessPresenter::RunUpdateCheckDialog(UpdateTasks& tasks, bool afterCheck) {
  // The question is always answered No here, so an available update ends with Cancel, while a
  // pending install still runs.
  UpdateCheckModel model(tasks, afterCheck, [] { return false; });
  model.Start();
  while (model.Poll(), !model.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return model.Result();
}

void HeadlessPresenter::ShowMessage(const std::string& text) { ShowInformation(text); }

namespace {
std::atomic<FlowPresenter*> g_presenter{nullptr};
std::atomic<PresenterProvider> g_provider{nullptr};
}  // namespace

FlowPresenter& CurrentPresenter() {
  static HeadlessPresenter headless;
  if (FlowPresenter* p = g_presenter.load()) return *p;
  if (const PresenterProvider provider = g_provider.load()) {
    // A provider that answers null falls through to the headless presenter.
    if (FlowPresenter* p = provider()) return *p;
  }
  return headless;
}

void SetPresenter(FlowPresenter* presenter) { g_presenter.store(presenter); }

void SetPresenterProvider(PresenterProvider provider) { g_provider.store(provider); }

void UpdateCheckFlow(FreshetSettings& settings, std::shared_ptr<OS::InstalledProducts> installed,
                     FlowPresenter& presenter, bool manual, bool afterCheck) {
  int result = 0;
  const std::unique_ptr<UpdateTasks> tasks = MakeWorkerTasks(settings, installed);
  // The check runs on the calling thread before any dialog, so the dialog opens only when there is
  // something to do.
  if (afterCheck) {
    const UpdateResponses checked =
        IsInstallPending(settings) ? UpdateResponses::InstallPending : RunCheckTask(settings, *installed);
    if (checked == UpdateResponses::NoUpdate || checked == UpdateResponses::CheckFailed) {
      if (manual) presenter.ShowMessage(checked == UpdateResponses::NoUpdate ? kUpToDateText : kCheckFailedText);
      return;
    }
    result = presenter.RunUpdateCheckDialog(*tasks, true);
  } else {
    result = presenter.RunUpdateCheckDialog(*tasks, false);
  }
  // The notices are shown in manual and automatic checks alike.
  for (const std::string& text : tasks->UpdateNotices()) presenter.ShowMessage(text);
  if (!manual) return;
  // Only No and a failed check get a message; OK and Cancel end silently.
  if (result == kDialogNo) presenter.ShowMessage(kUpToDateText);
  if (result == kDialogCheckFailed) presenter.ShowMessage(kCheckFailedText);
}

}  // namespace ORV::Freshet
