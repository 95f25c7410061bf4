#pragma once
// Random log text for the random-edit tests: lines that are frames, near-frames and chatter,
// with the separators and odd characters a pasted log may hold.

#include <random>

#include <QChar>
#include <QString>
#include <QStringList>

namespace orvens::tests {

class RandomLogText {
public:
    // `frameShare`: the share of lines that are frames. `dated`: some frames carry a date.
    RandomLogText(unsigned seed, double frameShare, bool dated)
        : random_(seed), frameShare_(frameShare), dated_(dated)
    {
    }

    QString Text(int lines)
    {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << Line();
        return text.join(Separator());
    }

    int Uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }
    QString Pick(const QStringList& texts) { return texts[Uniform(0, int(texts.size()) - 1)]; }

    static QStringList Characters()
    {
        return {
            "x",  "7",  " ",   ":", "Q", "a", "\t", QString(QChar(0x00A0)), QString(QChar(0x2028)),
            "\r", "\n", "\r\n"};
    }
    QString Separator() { return Pick({"\n", "\r\n", "\r"}); }

    QString Line()
    {
        const QString time = QStringLiteral("%1:%2:30 ").arg(Uniform(0, 23)).arg(Uniform(10, 59));
        QString line;
        if (std::bernoulli_distribution(frameShare_)(random_)) {
            const QString date =
                dated_ ? "2026-12-" + QString::number(Uniform(10, 28)) + " " : QString();
            line = Pick({time + "qz4ra x abcde 7 1a2b3c4d5e6f7a8b",
                         date + time + "QZ4RB Y ABCD 12 1A2B3C4D5E6F7A8B9C0D",
                         "QZ4RA 1 ABCDE 2 ff QZ4RB 3 20:45 77", "QZ4RB1 QZ4RA2 QZ4RB3ABCD45 67"});
        } else {
            line = Pick({time + "cq cq de dk3xy k", "", "qz4r x abcde", "QZ4 RB", "73"});
        }
        for (int i = Uniform(0, 2); i > 0; --i) {
            const QStringList specials{"\t", QString(QChar(0x00A0)), QString(QChar(0x2028)), ":"};
            line.insert(Uniform(0, int(line.size())), Pick(specials));
        }
        return line;
    }

private:
    std::mt19937 random_;
    double frameShare_;
    bool dated_;
};

}  // namespace orvens::tests
