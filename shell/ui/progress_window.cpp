/*
 * Shows the progress of a running operation and lets the user hide or cancel it. The controller
 * drives everything: Start fills and opens the window, then each timer tick turns the shared
 * ProgressState and flags into a ProgressTick, and Apply copies only the values that tick carries
 * into widgets and signals. The window decides nothing itself; its buttons, Escape and the close
 * box merely emit requests that the controller answers. Hiding leaves the timer running, so the
 * end of the work is still noticed. Start has to come first, as Reset wipes what the last
 * operation left behind.
 */
#include "shell/ui/progress_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>
#include <numbers>

#include "shell/ui/qt_front_end.h"

namespace qm {
namespace {

// The accent colour of the program's style sheet.
const QColor kAccent(0x2f, 0x6f, 0xdf);

}  // namespace

// ---------------------------------------------------------------------------

ProgressAnimation::ProgressAnimation(QWidget* parent) : QWidget(parent) {
  // Fixed in both directions, so the layout keeps the picture at sizeHint and gives spare room to
  // the texts beside it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProgressAnimation::sizeHint() const {
  // Four text lines high, so the picture grows with the user's font.
  const int side = fontMetrics().height() * 4;
  return {side, side};
}

void ProgressAnimation::SetFrame(int frame) {
  // The remainder in C++ keeps the sign, so kFrames is added and the remainder taken again: with
  // 11 frames, -1 becomes 10 and 11 becomes 0.
  frame = ((frame % kFrames) + kFrames) % kFrames;
  if (frame == frame_) return;
  frame_ = frame;
  update();
}

void ProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The smaller side less two pixels keeps the platter round and inside the widget, whatever its
  // shape.
  const qreal side = std::min(width(), height()) - 2.0;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const qreal radius = side / 2.0 * 0.92;
  const QRectF platter(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

  // The platter, lit from the upper left.
  QRadialGradient metal(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
  metal.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf9));
  metal.setColorAt(1.0, QColor(0xb3, 0xbc, 0xc8));
  painter.setPen(QPen(QColor(0x7d, 0x87, 0x94), 1.0));
  painter.setBrush(metal);
  painter.drawEllipse(platter);

  // Tracks.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x9a, 0xa3, 0xaf, 110), 0.8));
  for (const qreal share : {0.78, 0.6, 0.42}) {
    painter.drawEllipse(centre, radius * share, radius * share);
  }

  // The sector being read: a lit wedge one frame further round each tick.
  const qreal step = 360.0 / kFrames;
  // Qt counts pie angles counter-clockwise from three o'clock in sixteenths of a degree, hence 90
  // for the top, the minus signs and the factor 16. Frame 1 starts at 90 - 32.7 = 57.3 degrees,
  // passed as 916. The span of 1.6 steps makes neighbouring frames overlap, so the wedge seems to
  // glide.
  const qreal start = 90.0 - frame_ * step;  // clockwise from the top
  QColor lit = kAccent;
  lit.setAlpha(150);
  painter.setPen(Qt::NoPen);
  painter.setBrush(lit);
  painter.drawPie(platter.adjusted(2, 2, -2, -2), static_cast<int>(start * 16),
                  static_cast<int>(-step * 1.6 * 16));

  // The hub.
  painter.setPen(QPen(QColor(0x6b, 0x74, 0x80), 1.0));
  painter.setBrush(QColor(0xdd, 0xe2, 0xe8));
  painter.drawEllipse(centre, radius * 0.16, radius * 0.16);

  // The reading arm: it swings a little in and out over the tracks.
  const QPointF pivot = centre + QPointF(radius * 0.95, radius * 0.95);
  // One full sine period over kFrames, so the last frame leads back into the first without a jump.
  // The arm swings at most 0.12 radians, about 7 degrees, to either side.
  const qreal swing = std::sin(frame_ * 2.0 * std::numbers::pi / kFrames) * 0.12;
  // Here y grows downwards, so at 1.25 pi both cosine and sine are negative and the arm points up
  // and left from its lower right pivot. The pivot is 1.34 radii from the centre and the arm 1.05
  // long, which leaves the tip about 0.29 radii out, clear of the hub at 0.16.
  const qreal angle = std::numbers::pi * 1.25 + swing;  // towards the centre
  const QPointF tip = pivot + QPointF(std::cos(angle), std::sin(angle)) * radius * 1.05;
  painter.setPen(QPen(QColor(0x4a, 0x52, 0x5e), std::max(2.0, radius * 0.09), Qt::SolidLine,
                      Qt::RoundCap));
  painter.drawLine(pivot, tip);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAccent.darker(130));
  painter.drawEllipse(tip, radius * 0.07, radius * 0.07);
  painter.setBrush(QColor(0x4a, 0x52, 0x5e));
  painter.drawEllipse(pivot, radius * 0.11, radius * 0.11);
}

// ---------------------------------------------------------------------------

FittedLabel::FittedLabel(QWidget* parent) : QLabel(parent) {
  // Ignored makes the layout disregard the text's own width; the label takes what it is given and
  // cuts the text to fit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void FittedLabel::SetFullText(const QString& text) {
  // The controller sets the source again at each tick while the work goes on, so an unchanged text
  // must cost nothing. The comparison uses the full text, since the label itself may hold a cut
  // one.
  if (text == full_text_) return;
  full_text_ = text;
  setToolTip(text);
  Refit();
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Refit();
}

// Always starts from full_text_, never from the shown text, so a label that grows wider gets its
// lost letters back. Lines are cut one by one, because a single cut over the whole text would
// ignore the line breaks.
void FittedLabel::Refit() {
  QStringList lines = full_text_.split(QLatin1Char('\n'));
  const int room = std::max(0, contentsRect().width());
  for (QString& line : lines) line = fontMetrics().elidedText(line, Qt::ElideMiddle, room);
  setText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------------------

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Operation in progress"));
  setModal(false);

  // The widgets are made without a parent; they become the window's children, and are deleted with
  // it, once their layouts are added to the one installed on the window.
  caption_ = new QLabel;
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  caption_->setTextFormat(Qt::PlainText);
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  detail_ = new FittedLabel;
  source_ = new FittedLabel;
  animation_ = new ProgressAnimation;
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  progress_text_ = new QLabel;
  progress_text_->setTextFormat(Qt::PlainText);
  progress_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  hide_ = new QPushButton(tr("Hide"));
  cancel_ = new QPushButton(tr("Cancel"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
  // Hide or Cancel by accident.
  hide_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* texts = new QVBoxLayout;
  texts->addWidget(caption_);
  texts->addWidget(detail_);
  texts->addWidget(source_);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(animation_, 0, Qt::AlignTop);
  top->addSpacing(fontMetrics().averageCharWidth() * 2);
  top->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(hide_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(bar_);
  layout->addWidget(progress_text_);
  layout->addLayout(buttons);
  // The text labels ignore their own widths, so without this minimum the window could open too
  // narrow to read.
  setMinimumWidth(fontMetrics().averageCharWidth() * 60);

  connect(hide_, &QPushButton::clicked, this, &ProgressWindow::hideRequested);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancelRequested);
}

void ProgressWindow::SetCaption(const QString& text) { caption_->setText(text); }
void ProgressWindow::SetDetail(const QString& text) { detail_->SetFullText(text); }
void ProgressWindow::SetSource(const QString& text) { source_->SetFullText(text); }
void ProgressWindow::SetProgressText(const QString& text) { progress_text_->setText(text); }
// QProgressBar ignores a value outside its range and would keep the old one; clamped, 130 shows as
// a full bar.
void ProgressWindow::SetBar(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }
int ProgressWindow::BarValue() const { return bar_->value(); }

// Cancel must be enabled again here, because a confirmed cancel can leave it disabled to the end
// of the operation.
void ProgressWindow::Reset() {
  caption_->clear();
  detail_->SetFullText({});
  source_->SetFullText({});
  progress_text_->clear();
  bar_->setValue(0);
  animation_->SetFrame(0);
  cancel_->setEnabled(true);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing would not stop the work: treat it as Hide, and let the owner
  // decide. The controller hides the window itself when the work is done.
  event->ignore();
  emit hideRequested();
}

// QDialog sends Escape here. The base version is not called, so the window stays until the
// controller's Hide has also told the state.
void ProgressWindow::reject() { emit hideRequested(); }

// ---------------------------------------------------------------------------

ProgressController::ProgressController(ProgressState& state, OperationFlags& flags, QWidget* owner)
    : QObject(owner), state_(state), flags_(flags), owner_(owner) {
  window_ = new ProgressWindow(owner);
  timer_.setInterval(kTickMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &ProgressController::Tick);
  connect(window_, &ProgressWindow::hideRequested, this, &ProgressController::Hide);
  connect(window_, &ProgressWindow::cancelRequested, this, &ProgressController::Cancel);
  // These defaults make the controller work on its own; the owner may replace each function after
  // construction.
  read_flags = [this] { return ProgressFlags::From(flags_, true, false); };
  clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  linking_phase = [] { return false; };
  ask_cancel = [this](const Question& question) { return AskInBox(question); };
}

ProgressController::~ProgressController() {
  timer_.stop();
  // A window with a parent is deleted by that parent; deleting it here as well is left to the case
  // without one.
  if (window_->parent() == nullptr) delete window_;
}

// Reset comes before the caption and source, which it would otherwise erase. The timer starts in
// the hidden case too, since ticks still feed the status line and detect the end.
void ProgressController::Start() {
  window_->Reset();
  window_->SetCaption(WindowText(state_.Caption()));
  window_->SetSource(WindowText(state_.SourceText()));
  if (state_.hidden) {
    window_->hide();
    emit hiddenChanged(true);
  } else {
    ShowWindow();
  }
  timer_.start();
}

void ProgressController::ShowWindow() {
  // The size must be settled before centring, which uses the frame's width and height.
  window_->adjustSize();
  QWidget* over = area_ ? area_.data() : owner_.data();
  QRect around;
  // An invisible widget has no useful place on the screen, so the primary screen serves instead.
  // Over an area 800 wide starting at x = 100, a frame 400 wide goes to x = 300.
  if (over != nullptr && over->isVisible()) {
    around = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    around = screen->availableGeometry();
  }
  if (around.isValid()) {
    QRect frame = window_->frameGeometry();
    frame.moveCenter(around.center());
    window_->move(frame.topLeft());
  }
  window_->show();
  window_->raise();
}

void ProgressController::Tick() {
  // An emptied read_flags falls back to the default, but clock is called unchecked and must stay
  // set.
  const ProgressFlags flags = read_flags ? read_flags() : ProgressFlags::From(flags_, true, false);
  Apply(TickProgress(state_, clock(), flags));
}

void ProgressController::Apply(const ProgressTick& tick) {
  if (tick.close) {
    // Stopped before any signal goes out, so Running() is already false for the receivers and a
    // slot of closed() may call Start without losing its new timer. The status line and title are
    // handed back before closed().
    timer_.stop();
    window_->hide();
    if (tick.status_line) emit statusLineChanged(WindowText(*tick.status_line));
    if (tick.window_title) emit windowTitleChanged(WindowText(*tick.window_title));
    emit closed();
    return;
  }
  // Brings back a window that was hidden for a worker's box, once that box is gone. It reappears
  // where it was, without being centred again.
  if (!state_.hidden && !window_->isVisible() && !(box_open && box_open())) {
    window_->show();
    window_->raise();
  }
  if (tick.caption) window_->SetCaption(WindowText(*tick.caption));
  if (tick.detail) window_->SetDetail(WindowText(*tick.detail));
  if (tick.progress_text) window_->SetProgressText(WindowText(*tick.progress_text));
  if (tick.bar) window_->SetBar(*tick.bar);
  if (tick.advance_animation) window_->Animation().Advance();
  // The worker may name its source after the window opened.
  window_->SetSource(WindowText(state_.SourceText()));
  if (tick.status_line) emit statusLineChanged(WindowText(*tick.status_line));
  if (tick.window_title) emit windowTitleChanged(WindowText(*tick.window_title));
}

void ProgressController::Hide() {
  // The state is told first: while it does not say hidden, the next tick would show the window
  // again.
  const std::optional<std::string> status = HideProgress(state_);
  window_->hide();
  emit hiddenChanged(true);
  if (status) emit statusLineChanged(WindowText(*status));
}

void ProgressController::ShowAgain() {
  const std::string status = ShowProgressAgain(state_);
  // If the operation has ended meanwhile, no window opens, but the button and status line are
  // still brought up to date.
  if (Running()) ShowWindow();
  emit hiddenChanged(false);
  emit statusLineChanged(WindowText(status));
}

void ProgressController::Cancel() {
  // Read once and given to both BeginCancel and FinishCancel, so that question and outcome agree
  // even if the phase changes while the box is open.
  const bool linking = linking_phase && linking_phase();
  std::optional<CancelQuestion> question = BeginCancel(state_, flags_, linking);
  if (!question) return;
  // The box runs its own event loop, in which this modeless window's timer still ticks; the
  // disabled button rules out a second question. It comes back only if the outcome says so, or at
  // the next Start.
  window_->CancelButton().setEnabled(false);
  if (question->status_line) emit statusLineChanged(WindowText(*question->status_line));
  emit cancelQuestionOpened();
  // The workers wait (pause is raised) until FinishCancel lowers it again.
  const bool yes = ask_cancel ? ask_cancel(question->question) : AskInBox(question->question);
  const CancelOutcome outcome = FinishCancel(state_, flags_, yes, linking);
  if (outcome.enable_cancel) window_->CancelButton().setEnabled(true);
  if (outcome.status_line) emit statusLineChanged(WindowText(*outcome.status_line));
  emit cancelOutcome(outcome.cancelled, outcome.enable_recover, outcome.enable_scan);
}

bool ProgressController::AskInBox(const Question& question) {
  QWidget* parent = window_->isVisible() ? static_cast<QWidget*>(window_) : owner_.data();
  QMessageBox box(QMessageBox::Warning, WindowText(question.caption), WindowText(question.text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Enter and Escape both mean No, so a stray key does not end the operation.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace qm
