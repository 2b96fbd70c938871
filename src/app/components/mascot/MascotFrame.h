#pragma once

#include "app/components/MotionWidget.h"
#include "core/roast/Roast.h"

#include <QSize>
#include <string>

namespace caldrix {

// The room the flame mascot takes: a frame of a fixed size that remembers
// what the flame should act out. FlameMascot draws the flame inside it.
class MascotFrame : public MotionWidget {
public:
    MascotFrame(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent = nullptr,
                MotionClock &clock = MotionClock::shared());

    MascotMood mood() const { return m_mood; }
    // Empty: no topic.
    const std::string &topic() const { return m_topic; }
    bool animated() const { return m_animated; }

    // A newer roast's mood and topic.
    void setMood(MascotMood mood, std::string topic);

protected:
    // After the mood or topic changed.
    virtual void moodChanged() {}

private:
    MascotMood m_mood;
    std::string m_topic;
    bool m_animated;
};

// The flame mascot for a mood and the topic it acts out, framed at size
// (108 x 114 in a full hero, 56 x 62 compact); animated false draws the
// still state, as renders need.
MascotFrame *makeMascot(MascotMood mood, std::string topic, bool animated, QSize size, QWidget *parent = nullptr);

} // namespace caldrix
