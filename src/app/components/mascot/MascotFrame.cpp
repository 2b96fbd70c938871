/*
 * Builds the flame's fixed-size frame and passes new moods on; a still frame lets mouse events
 * through to what lies beneath it.
 */
#include "app/components/mascot/MascotFrame.h"

#include "app/components/mascot/FlameMascot.h"

namespace caldrix {

MascotFrame::MascotFrame(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent,
                         MotionClock &clock)
    : MotionWidget(parent, clock), m_mood(mood), m_topic(std::move(topic)), m_animated(animated) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents, !animated);
}

// Mood and topic are stored before moodChanged runs, so an override reads the new ones; an
// unchanged pair neither calls it nor repaints.
void MascotFrame::setMood(MascotMood mood, std::string topic) {
    if (mood == m_mood && topic == m_topic)
        return;
    m_mood = mood;
    m_topic = std::move(topic);
    moodChanged();
    update();
}

MascotFrame *makeMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent) {
    return new FlameMascot(mood, std::move(topic), animated, size, parent);
}

} // namespace caldrix
