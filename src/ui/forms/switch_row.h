#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace zelvan {

// An on/off switch drawn as a sliding knob; a checkable button, so the keyboard and
// accessibility treat it as a check box.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(46, 26); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// A row with a title, an optional secondary line and a switch at its end. The title is the
// switch's accessible name; a click anywhere on the row toggles it while it is enabled.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SwitchRow(QWidget* parent = nullptr);

    void setTitre(const QString& titre);
    QString titre() const;
    void setSousTitre(const QString& sousTitre);
    void setChecked(bool checked);
    bool isChecked() const;
    // When false the switch does not react (it still shows its state).
    void setModifiable(bool modifiable);
    ToggleSwitch* interrupteur() const { return m_switch; }

signals:
    // The user turned the switch (not emitted by setChecked).
    void bascule(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_titre;
    QLabel* m_sousTitre;
    ToggleSwitch* m_switch;
};

} // namespace zelvan
