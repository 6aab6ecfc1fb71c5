// The decision's look: a diamond with "?", the words of its two branches,
// the lines to the branches and back from them, and its label and condition
// placed clear of those lines and of each other.
#include "tessarin/document/decision_cmd.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/icon_painting.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

// Where a decision's four texts stand, clear of its lines, of its selection
// box and of each other (anchors as for Text):
// - the word of the lower branch below the selection box, left of the
//   lower branch's line (right-aligned, top);
// - the word of the right branch right of the selection box, above the
//   line to the right branch (left, bottom);
// - the label on the same row after that word, at the label offset when it
//   is clear of the word (left, bottom): below the row of texts of the icon
//   above;
// - the condition below the line to the right branch (left, top), starting
//   under the label, or beyond the right branch's line when it would cross it.
struct DecisionTexts {
    std::string lower_word;
    std::string right_word;
    QPointF lower_at;
    QPointF right_at;
    QPointF label_at;
    QPointF condition_at;
};

constexpr double DECISION_TEXT_GAP = 12;

DecisionTexts decision_texts(const KVDecisionCmd& decision, double x, double y) {
    const QFontMetricsF metrics(flowchart_font());
    const double gap = DECISION_TEXT_GAP;
    const double margin = KVCommand::HIGHLIGHT_MARGIN;
    DecisionTexts texts;
    texts.lower_word = decision.is_swapped() ? "Yes" : "No";
    texts.right_word = decision.is_swapped() ? "No" : "Yes";
    texts.lower_at = At(x + 100 - gap, y - 100 - margin - gap / 2);
    const double word_left = 200 + margin + gap;
    texts.right_at = At(x + word_left, y - 50 + gap);
    const double word_right = word_left + metrics.horizontalAdvance(QString::fromStdString(texts.right_word));
    const double label_x = std::max<double>(decision.GetLabelOffset().x, word_right + 2 * gap);
    texts.label_at = At(x + label_x, y - 50 + gap);
    const double line_x = decision.Branch(KVDecisionCmd::LOWER).GetExtent().width() + 200;
    const double condition_width =
        metrics.horizontalAdvance(QString::fromStdString(KVCommand::cut_text(decision.GetDisplayText())));
    double condition_x = label_x;
    if (condition_x < line_x + gap && condition_x + condition_width + gap > line_x) condition_x = line_x + 2 * gap;
    texts.condition_at = At(x + condition_x, y - 50 - gap);
    return texts;
}

void draw_decision(QPainter& painter, const KVDecisionCmd& decision, double x, double y) {
    Lines(painter, {At(x, y - 50), At(x + 100, y), At(x + 200, y - 50), At(x + 100, y - 100), At(x, y - 50)});
    symbol_word(painter, "?", x, y, 100);
    const DecisionTexts texts = decision_texts(decision, x, y);
    Text(painter, texts.lower_word, texts.lower_at, HAlign::Right, VAlign::Top);
    Text(painter, texts.right_word, texts.right_at, HAlign::Left, VAlign::Bottom);
    draw_placed_icons(painter, decision.Branch(KVDecisionCmd::LOWER));
    draw_placed_icons(painter, decision.Branch(KVDecisionCmd::RIGHT));
}

void draw_links(QPainter& painter, const KVDecisionCmd& decision, double x, double y) {
    const KVRect lower = decision.Branch(KVDecisionCmd::LOWER).GetExtent();
    const KVRect right = decision.Branch(KVDecisionCmd::RIGHT).GetExtent();
    const double h = std::max(lower.height(), right.height());
    const double xr = x + lower.width() + 200;
    Lines(painter, {At(x + 200, y - 50), At(xr, y - 50), At(xr, y - 100)});
    Lines(painter, {At(xr, y - right.height() - 100), At(xr, y - h - 100), At(x + 100, y - h - 100)});
    Lines(painter, {At(x + 112, y - h - 88), At(x + 100, y - h - 100), At(x + 112, y - h - 112)});
    Lines(painter, {At(x + 100, y - lower.height() - 100), At(x + 100, y - h - 150)});
}

void draw_texts(QPainter& painter, const KVDecisionCmd& decision, double x, double y) {
    const DecisionTexts texts = decision_texts(decision, x, y);
    Text(painter, KVCommand::cut_text(decision.GetLabel()), texts.label_at, HAlign::Left, VAlign::Bottom);
    Text(painter, KVCommand::cut_text(decision.GetDisplayText()), texts.condition_at, HAlign::Left, VAlign::Top);
}

// The diamond's box.
std::vector<KVRect> diamond(const KVDecisionCmd&, std::int32_t x, std::int32_t y) { return {{x, y, x + 200, y - 100}}; }

}  // namespace

DecisionTextBoxes decision_text_boxes(const KVDecisionCmd& decision) {
    const KVPoint at = decision.get_position();
    const DecisionTexts texts = decision_texts(decision, at.x, at.y);
    return {text_box(texts.lower_word, texts.lower_at, HAlign::Right, VAlign::Top),
            text_box(texts.right_word, texts.right_at, HAlign::Left, VAlign::Bottom),
            text_box(KVCommand::cut_text(decision.GetLabel()), texts.label_at, HAlign::Left, VAlign::Bottom),
            text_box(KVCommand::cut_text(decision.GetDisplayText()), texts.condition_at, HAlign::Left, VAlign::Top)};
}

IconLook decision_look() {
    return {.symbol = drawn_as<KVDecisionCmd, draw_decision>,
            .out_line = drawn_as<KVDecisionCmd, draw_links>,
            .label = drawn_as<KVDecisionCmd, draw_texts>,
            .marked = marked_as<KVDecisionCmd, diamond>,
            .words = {{ID_INSERT_DECISION, "?"}}};
}
