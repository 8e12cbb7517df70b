// How the core talks to the user: it never shows anything itself. It reports to a MessageSink,
// which the GUI implements with message boxes, the command-line runner with standard error and
// its options, and the tests with tRecordingSink.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

enum class tIcon { None, Information, Warning, Error, Question };
enum class tButtons { Ok, YesNo, YesNoCancel };
enum class tAnswer { Ok, Yes, No, Cancel };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A message box with one OK button.
    virtual void Show(std::string_view text, std::string_view caption, tIcon icon) = 0;
    // A question; only Yes proceeds.
    virtual tAnswer Ask(std::string_view text, std::string_view caption, tIcon icon,
                        tButtons buttons) = 0;
    // The system's default beep.
    virtual void Beep() = 0;
};

// Records every message and question in order; answers questions from a script, then with a
// fixed default.
class tRecordingSink : public MessageSink {
public:
    struct tEntry {
        std::string Text;
        std::string Caption;
        tIcon Icon = tIcon::None;
        bool Question = false;
    };

    void Show(std::string_view text, std::string_view caption, tIcon icon) override {
        Entries.push_back({std::string(text), std::string(caption), icon, false});
    }
    tAnswer Ask(std::string_view text, std::string_view caption, tIcon icon, tButtons) override {
        Entries.push_back({std::string(text), std::string(caption), icon, true});
        if (Answers.empty())
            return DefaultAnswer;
        tAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void Beep() override { ++Beeps; }

    // The texts alone, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto &e : Entries)
            out.push_back(e.Text);
        return out;
    }

    std::vector<tEntry> Entries;
    std::deque<tAnswer> Answers;
    tAnswer DefaultAnswer = tAnswer::No;
    int Beeps = 0;
};

} // namespace fv
