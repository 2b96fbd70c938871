/*
 * Provides the parts of the metric help panels: small painted widgets for bars, labels, figures
 * and titles, and the compositions that stack them into tinted cards and foldable blocks. Most
 * texts are kept as given and go through lookedUp() when measured or painted, so a change of
 * language needs no new text from the caller. Size hints and painting use the same fonts and
 * measuring helpers, which is what keeps text within the room its widget asked for. In a foldable
 * block, MetricDisclosureStyle::refresh() alone turns the expanded state into what is shown and
 * what screen readers are told.
 */
#include "app/components/MetricHelpViews.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Pixels.h"
#include "app/components/SymbolMark.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int metricHelpViewsTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr double metricHelpViewsLabelSpacing = 6; // symbol to text in a label
constexpr double adviceSpacing = 8;               // between the advice header's parts
constexpr double adviceGap = 4;                   // the least room before the answer
constexpr int disclosureSpacing = 8;              // header to revealed content
constexpr double metricHelpViewsChevronSide = 9;
constexpr double cardOpacity = 0.045;
constexpr double borderOpacity = 0.15;

// A font's size in points, which the bundled fonts set as pixels.
double fontSize(const QFont &font) {
    // pixelSize() is -1 for a font whose size was set in points, in which case the point size is
    // used.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QSizeF metricHelpViewsWrapped(const QFont &font, const QString &text, double width) {
    // The height of 1e6 leaves the text free to grow downwards, so only the width decides the line
    // breaks. A width of zero or less, as in a label narrower than its symbol, counts as 1.
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), metricHelpViewsTextFlags, text)
        .size();
}

// A rounded card on the accent: fill at fillOpacity and, when given, a 1-pt
// frame inside the same shape.
void paintTintedCard(QWidget *widget, const AdaptiveColor &accent, double radius, double fillOpacity,
                     std::optional<double> frameOpacity) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = accent.in(widget);
    QRectF bounds(widget->rect());
    painter.fillPath(continuousRoundedRect(bounds, radius), Palette::withOpacity(color, fillOpacity));
    if (frameOpacity) {
        painter.setPen(QPen(Palette::withOpacity(color, *frameOpacity), 1));
        // The frame runs half a unit inside the fill with a radius smaller by the same half, so
        // the 1-wide line stays within the card's shape.
        painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
}

} // namespace

PaletteLabel *metricExplanation(const QString &text, QWidget *parent) {
    auto *label = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, parent);
    label->setText(text);
    return label;
}

QWidget *metricSection(QWidget *section) {
    // The row has no parent yet: it belongs to the caller until a layout takes it in, and section
    // becomes its child. The margins add 8 to the height of the section.
    auto *row = new QWidget;
    auto *padding = new QVBoxLayout(row);
    padding->setContentsMargins(0, 4, 0, 4);
    padding->addWidget(section);
    return row;
}

// Level bar ---------------------------------------------------------------------------

MetricLevelBar::MetricLevelBar(double fraction, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_fraction(fraction), m_color(std::move(color)) {
    // The panels say the figure in words beside it.
    setHiddenFromAccessibility(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void MetricLevelBar::setFraction(double fraction) {
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

double MetricLevelBar::filledShare() const {
    // This test has to come before the clamp, because std::clamp hands a NaN straight back and the
    // fill would get a NaN width. Other values are cut to the range: 1.3 fills the whole bar and
    // -0.2 none of it.
    if (std::isnan(m_fraction))
        return 0;
    return std::clamp(m_fraction, 0.0, 1.0);
}

void MetricLevelBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.in(this);
    QRectF track(0, 0, width(), height);
    painter.fillPath(continuousRoundedRect(track, height / 2.0), Palette::withOpacity(color, trackOpacity));
    double filled = filledShare() * track.width();
    if (filled <= 0)
        return;
    QRectF fill(0, 0, filled, height);
    // A fill narrower than the bar is high takes half its own width as radius, so that its two
    // rounded ends do not overlap: a fill 2 wide gets a radius of 1 at most.
    painter.fillPath(continuousRoundedRect(fill, std::min(height / 2.0, filled / 2)), color);
}

// Symbol label ------------------------------------------------------------------------

MetricSymbolLabel::MetricSymbolLabel(std::string symbol, std::string text, QFont font, AdaptiveColor color, bool wraps,
                                     QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_text(std::move(text)), m_font(std::move(font)),
      m_color(color.text()), m_wraps(wraps) {
    // Only a wrapping label lets its height follow its width. The other kind stays one line high,
    // and paintEvent elides what does not fit.
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    followLanguage(this);
}

void MetricSymbolLabel::setText(std::string text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    updateGeometry();
    update();
}

void MetricSymbolLabel::set(std::string symbol, std::string text, AdaptiveColor color) {
    m_symbol = std::move(symbol);
    m_color = color.text();
    m_text = std::move(text);
    updateGeometry();
    update();
}

QString MetricSymbolLabel::shownText() const {
    return lookedUp(m_text);
}

double MetricSymbolLabel::symbolSide() const {
    return fontSize(m_font);
}

double MetricSymbolLabel::textLeft() const {
    // The symbol is a square of the font's size, so a font of 11 pixels puts the text at 11 + 6 =
    // 17. Measuring and painting both start from here.
    return symbolSide() + metricHelpViewsLabelSpacing;
}

QSize MetricSymbolLabel::sizeHint() const {
    QFontMetricsF metrics(m_font);
    // The extra 1 is slack, so that a text given exactly its hinted width is not elided through
    // rounding.
    return {ceiled(textLeft() + metrics.horizontalAdvance(shownText())) + 1, ceiled(metrics.height())};
}

QSize MetricSymbolLabel::minimumSizeHint() const {
    // A wrapping label may shrink until 20 is left for its text, while a single line asks for its
    // natural width as its minimum.
    return m_wraps ? QSize(ceiled(textLeft()) + 20, sizeHint().height()) : sizeHint();
}

int MetricSymbolLabel::heightForWidth(int width) const {
    // At least one line high, so an empty text still leaves the symbol its line.
    return ceiled(std::max(metricHelpViewsWrapped(m_font, shownText(), width - textLeft()).height(),
                           QFontMetricsF(m_font).height()));
}

void MetricSymbolLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.in(this);
    QFontMetricsF metrics(m_font);
    double side = symbolSide();
    // Centred on the height of one line and not on the widget, so the symbol stays beside the
    // first line when the text wraps.
    Symbols::draw(painter, QRectF(0, (metrics.height() - side) / 2, side, side), m_symbol, color);
    painter.setFont(m_font);
    painter.setPen(color);
    QRectF area(textLeft(), 0, std::max(0.0, width() - textLeft()), height());
    if (m_wraps)
        painter.drawText(area, metricHelpViewsTextFlags, shownText());
    else
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         metrics.elidedText(shownText(), Qt::ElideRight, area.width()));
}

// Figure ------------------------------------------------------------------------------

MetricFigure::MetricFigure(QFont font, AdaptiveColor color, double minimumScale, QWidget *parent)
    : QWidget(parent), m_font(std::move(font)), m_color(color.text()), m_minimumScale(minimumScale) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MetricFigure::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void MetricFigure::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

// The factor that fits the figure into the present width, never above 1 and never below
// m_minimumScale. A figure 200 wide gets 0.75 in a width of 150; in a width of 100 and with a
// minimum of 0.6 it gets 0.6 and is still too wide. An empty text has no width and gives 1.
double MetricFigure::scale() const {
    double natural = Fonts::monospacedDigitsWidth(m_font, m_text);
    if (natural <= 0 || natural <= width())
        return 1;
    return std::max(m_minimumScale, width() / natural);
}

QFont MetricFigure::drawnFont() const {
    QFont font = m_font;
    if (scale() >= 1)
        return font;
    // Whole pixel sizes only: a size rounded up would cut the figure's last letters.
    int size = std::max(1, int(std::floor(fontSize(m_font) * scale())));
    // With a font of 20 pixels, a scale of 0.73 and a minimum of 0.5, size starts at 14 and may go
    // down to 10.
    int smallest = std::max(1, int(std::ceil(fontSize(m_font) * m_minimumScale)));
    font.setPixelSize(size);
    // Text widths do not shrink exactly in step with the pixel size, so the size found by scaling
    // is measured again and lowered while the figure is still too wide.
    while (size > smallest && Fonts::monospacedDigitsWidth(font, m_text) > width())
        font.setPixelSize(--size);
    return font;
}

double MetricFigure::drawnWidth() const {
    return Fonts::monospacedDigitsWidth(drawnFont(), m_text);
}

QSize MetricFigure::sizeHint() const {
    return {ceiled(Fonts::monospacedDigitsWidth(m_font, m_text)) + 1, ceiled(QFontMetricsF(m_font).height())};
}

QSize MetricFigure::minimumSizeHint() const {
    QSize natural = sizeHint();
    // Only the width can shrink. The height stays that of the full-size font, and paintEvent
    // centres a smaller figure in it.
    return {ceiled(natural.width() * m_minimumScale), natural.height()};
}

void MetricFigure::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_color.in(this));
    QFont font = drawnFont();
    QFontMetricsF metrics(font);
    // Centres the line and then goes down to its baseline: in a height of 24, a font 18 high with
    // an ascent of 14 is drawn at 3 + 14 = 17.
    double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    double drawnWidth = Fonts::monospacedDigitsWidth(font, m_text);
    double left = 0;
    // Without either flag the figure starts at the left edge. One wider than the widget starts
    // there too, so the clip below cuts its end and not its first digits.
    if (m_alignment & Qt::AlignHCenter)
        left = std::max(0.0, (width() - drawnWidth) / 2);
    else if (m_alignment & Qt::AlignRight)
        left = std::max(0.0, width() - drawnWidth);
    painter.setClipRect(rect());
    Fonts::drawMonospacedDigits(painter, QPointF(left, baseline), font, m_text);
}

// Title -------------------------------------------------------------------------------

MetricHelpTitle::MetricHelpTitle(std::string title, bool sample, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_sample(false) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followLanguage(this);
    // m_sample starts out false so that this call sees a change when sample is true and builds the
    // pill; with false it returns at once.
    setSample(sample);
}

QFont MetricHelpTitle::font() const {
    // Stands in for QWidget::font(), so measuring and painting use this font whatever font is set
    // on the widget.
    return Fonts::rounded(17, QFont::DemiBold);
}

void MetricHelpTitle::setSample(bool sample) {
    if (sample == m_sample)
        return;
    m_sample = sample;
    delete m_pill;
    m_pill = sample ? new Pill("SAMPLE", std::nullopt, Palette::indigo, this) : nullptr;
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    if (m_pill != nullptr)
        m_pill->show();
    // Placed here as well as in resizeEvent, since the title may keep its size when the pill comes
    // and then gets no resize.
    placePill();
    updateGeometry();
    update();
}

QString MetricHelpTitle::shownTitle() const {
    return lookedUp(m_title);
}

QRectF MetricHelpTitle::titleRect() const {
    double right = width();
    // The title ends 8 before the pill: in a width of 200 with a pill 50 wide, the pill starts at
    // 150 and the title gets 142.
    if (m_pill != nullptr)
        right = m_pill->geometry().left() - 8;
    return QRectF(0, 0, std::max(0.0, right), height());
}

QSize MetricHelpTitle::sizeHint() const {
    QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(shownTitle()) + 1;
    double height = metrics.height();
    if (m_pill != nullptr) {
        QSize pill = m_pill->sizeHint();
        width += 8 + pill.width();
        height = std::max(height, double(pill.height()));
    }
    return {ceiled(width), ceiled(height)};
}

QSize MetricHelpTitle::minimumSizeHint() const {
    // A minimum width of 0 lets the title be elided instead of forcing its surroundings wider.
    return {0, sizeHint().height()};
}

void MetricHelpTitle::resizeEvent(QResizeEvent *) {
    placePill();
}

void MetricHelpTitle::placePill() {
    if (m_pill == nullptr)
        return;
    QSize pill = m_pill->sizeHint();
    m_pill->setGeometry(width() - pill.width(), (height() - pill.height()) / 2, pill.width(), pill.height());
}

void MetricHelpTitle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(Palette::primary.in(this));
    QRectF area = titleRect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(shownTitle(), Qt::ElideRight, area.width()));
}

// Advice label ------------------------------------------------------------------------

namespace {

QFont questionFont() {
    return Fonts::system(12, QFont::DemiBold);
}
QFont answerFont() {
    return Fonts::system(10);
}
constexpr double adviceSymbolSide = 13;

} // namespace

MetricAdviceLabel::MetricAdviceLabel(std::string question, std::string answer, AdaptiveColor color, std::string symbol,
                                     QWidget *parent)
    : QWidget(parent), m_question(std::move(question)), m_answer(std::move(answer)), m_color(color.text()),
      m_symbol(std::move(symbol)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followLanguage(this);
}

void MetricAdviceLabel::set(std::string question, std::string answer, AdaptiveColor color, std::string symbol) {
    m_question = std::move(question);
    m_answer = std::move(answer);
    m_color = color.text();
    m_symbol = std::move(symbol);
    updateGeometry();
    update();
}

// The one source of the header's geometry: heightForWidth() takes the height from it and
// paintEvent the rectangles, so both agree on where the question wraps. Each part is centred on
// the tallest one.
MetricAdviceLabel::Parts MetricAdviceLabel::layout(double width) const {
    QString question = lookedUp(m_question);
    QString answer = lookedUp(m_answer);
    QFontMetricsF questionMetrics(questionFont());
    QSizeF answerSize(QFontMetricsF(answerFont()).horizontalAdvance(answer) + 1, QFontMetricsF(answerFont()).height());
    double questionLeft = adviceSymbolSide + adviceSpacing;
    // The question gets what symbol, answer and gaps leave over: in a width of 200 with an answer
    // of 40, that is 200 - 21 - 16 - 4 - 40 = 119. Below 1 it counts as 1.
    double room = std::max(1.0, width - questionLeft - 2 * adviceSpacing - adviceGap - answerSize.width());
    QSizeF questionSize = metricHelpViewsWrapped(questionFont(), question, room);
    // A single word longer than the room is not broken, so its measured width can exceed the room
    // and is cut back to it.
    questionSize.setWidth(std::min(room, questionSize.width()));
    double height = std::max({adviceSymbolSide, questionSize.height(), answerSize.height()});
    Parts parts;
    parts.symbol = QRectF(0, (height - adviceSymbolSide) / 2, adviceSymbolSide, adviceSymbolSide);
    parts.question =
        QRectF(questionLeft, (height - questionSize.height()) / 2, questionSize.width(), questionSize.height());
    // The answer stands at the trailing edge but at least 20 after the question. In a width too
    // small for both, that distance wins and the answer runs past the edge.
    parts.answer = QRectF(std::max(parts.question.right() + 2 * adviceSpacing + adviceGap, width - answerSize.width()),
                          (height - answerSize.height()) / 2, answerSize.width(), answerSize.height());
    // Rounded, because the measured height need not be an exact multiple of the line spacing; an
    // empty question still counts as one line.
    parts.questionLines = std::max(1, int(std::lround(questionSize.height() / questionMetrics.lineSpacing())));
    return parts;
}

QSize MetricAdviceLabel::sizeHint() const {
    QFontMetricsF metrics(questionFont());
    // The fixed parts add up to the same 41 that layout() takes off. Of the 2 added at the end, 1
    // matches the slack in the answer's width there and 1 is left to the question, so at this
    // width it stays on one line.
    double natural = adviceSymbolSide + 3 * adviceSpacing + adviceGap +
                     metrics.horizontalAdvance(lookedUp(m_question)) +
                     QFontMetricsF(answerFont()).horizontalAdvance(lookedUp(m_answer)) + 2;
    return {ceiled(natural), heightForWidth(ceiled(natural))};
}

QSize MetricAdviceLabel::minimumSizeHint() const {
    double answer = QFontMetricsF(answerFont()).horizontalAdvance(lookedUp(m_answer)) + 1;
    // The answer is kept whole and the question is left 40, in which it wraps; the height is then
    // worked out for that width.
    int width = ceiled(adviceSymbolSide + 3 * adviceSpacing + adviceGap + answer + 40);
    return {width, heightForWidth(width)};
}

int MetricAdviceLabel::heightForWidth(int width) const {
    Parts parts = layout(width);
    return ceiled(std::max({parts.symbol.bottom(), parts.question.bottom(), parts.answer.bottom()}));
}

void MetricAdviceLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Parts parts = layout(width());
    Symbols::draw(painter, parts.symbol, m_symbol, color());
    painter.setFont(questionFont());
    painter.setPen(Palette::primary.in(this));
    // Drawn 1 wider than measured, so that rounding cannot break a line that fitted during the
    // measurement and push the text out of its rectangle.
    painter.drawText(parts.question.adjusted(0, 0, 1, 0), metricHelpViewsTextFlags, lookedUp(m_question));
    painter.setFont(answerFont());
    painter.setPen(Palette::secondary.in(this));
    painter.drawText(parts.answer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lookedUp(m_answer));
}

// Disclosure --------------------------------------------------------------------------

MetricDisclosureStyle::MetricDisclosureStyle(QWidget *label, QWidget *content, bool expanded, QWidget *parent,
                                             QBoxLayout *chevronLine)
    : QWidget(parent), m_label(label), m_content(content), m_expanded(expanded) {
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    rowLayout->addWidget(label, 1);
    // The chevron of the header, 9 pt, secondary.
    auto *chevron = new SymbolMark(std::string(), metricHelpViewsChevronSide, Palette::secondary, row);
    // With a chevronLine the chevron goes into that layout and the label has the row to itself;
    // otherwise it stands at the row's trailing end.
    if (chevronLine != nullptr)
        chevronLine->addWidget(chevron, 0, Qt::AlignVCenter);
    else
        rowLayout->addWidget(chevron, 0, Qt::AlignVCenter);
    m_chevron = chevron;
    // Clicks pass through the label instead of stopping at it, so that they reach the header
    // button around the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The row gets an explicit policy, so the label's own dependence of height on width has to be
    // carried over for a wrapping label to get its full height.
    rowPolicy.setHeightForWidth(label->hasHeightForWidth());
    row->setSizePolicy(rowPolicy);

    m_header = new DetailsButton(row, this);
    setAccessibleValue(m_header, {});
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(disclosureSpacing);
    layout->addWidget(m_header);
    layout->addWidget(content);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Calls refresh() and not setExpanded(), which would return early because the state itself has
    // not changed.
    onLanguageChange(this, [this] { refresh(); });
    // Applies the starting state without calling m_toggled, which only a later change does.
    refresh();
}

QAbstractButton *MetricDisclosureStyle::header() const {
    return m_header;
}

std::string MetricDisclosureStyle::chevron() const {
    return static_cast<SymbolMark *>(m_chevron)->symbol();
}

void MetricDisclosureStyle::setAccessibleLabel(const QString &name) {
    m_header->setAccessibleName(name);
}

void MetricDisclosureStyle::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // The widgets are brought up to date before the callback runs, so m_toggled finds the content
    // already shown or hidden.
    refresh();
    if (m_toggled)
        m_toggled(expanded);
}

void MetricDisclosureStyle::refresh() {
    // A hidden widget takes no room in its layout, so the block's height changes here. Inside a
    // MetricHelpPanel, the layout request that follows makes the panel measure its rows again.
    m_content->setVisible(m_expanded);
    static_cast<SymbolMark *>(m_chevron)->setSymbol(m_expanded ? "chevron.down" : "chevron.right");
    setAccessibleValue(m_header, lookedUp(m_expanded ? "Expanded" : "Collapsed"));
    setAccessibleHelp(m_header, lookedUp(m_expanded ? "Hide explanation" : "Show explanation"));
}

// Compositions ------------------------------------------------------------------------

MetricInfoCard::MetricInfoCard(AdaptiveColor accent, int spacing, double fillOpacity, QWidget *parent)
    : QWidget(parent), m_accent(std::move(accent)), m_fillOpacity(fillOpacity), m_rows(new QVBoxLayout(this)) {
    m_rows->setContentsMargins(13, 13, 13, 13);
    m_rows->setSpacing(spacing);
}

void MetricInfoCard::paintEvent(QPaintEvent *) {
    paintTintedCard(this, m_accent, 14, m_fillOpacity, borderOpacity);
}

// Members are initialised in the order the class declares them, so m_question has to come before
// m_label, which takes question by move, and m_paragraphText before m_paragraph, which reads it.
MetricAdviceBlock::MetricAdviceBlock(std::string question, std::string answer, AdaptiveColor accent, std::string symbol,
                                     std::string paragraph, bool expanded, QWidget *parent)
    : QWidget(parent), m_accent(accent), m_question(question), m_paragraphText(paragraph),
      m_label(new MetricAdviceLabel(std::move(question), std::move(answer), accent, std::move(symbol))),
      m_paragraph(metricExplanation(lookedUp(m_paragraphText))),
      m_note(new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap)), m_disclosure(nullptr) {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    stack->addWidget(m_paragraph);
    stack->addWidget(m_note);
    // Hidden until setNote() gives it a text, so that it takes no room under the paragraph.
    m_note->hide();
    m_disclosure = new MetricDisclosureStyle(m_label, content, expanded, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_disclosure);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_disclosure->setAccessibleLabel(lookedUp(m_question));
    // These labels hold text that has already been looked up, so it has to be set again in the new
    // language. m_label keeps its own texts and follows the language by itself.
    onLanguageChange(this, [this] {
        m_paragraph->setText(lookedUp(m_paragraphText));
        m_note->setText(lookedUp(m_noteText));
        m_disclosure->setAccessibleLabel(lookedUp(m_question));
    });
}

void MetricAdviceBlock::setNote(std::string note) {
    m_noteText = std::move(note);
    m_note->setText(lookedUp(m_noteText));
    // An empty note hides the label, which also removes the spacing of 5 above it.
    m_note->setVisible(!m_noteText.empty());
}

void MetricAdviceBlock::set(std::string question, std::string answer, AdaptiveColor accent, std::string symbol,
                            std::string paragraph) {
    m_accent = accent;
    // Copied, not moved, because the label takes question by move further down; the same goes for
    // accent. The note and the expanded state stay as they are.
    m_question = question;
    m_paragraphText = std::move(paragraph);
    m_label->set(std::move(question), std::move(answer), std::move(accent), std::move(symbol));
    m_paragraph->setText(lookedUp(m_paragraphText));
    m_disclosure->setAccessibleLabel(lookedUp(m_question));
    update();
}

void MetricAdviceBlock::paintEvent(QPaintEvent *) {
    paintTintedCard(this, m_accent, 12, cardOpacity, std::nullopt);
}

} // namespace caldrix
