#pragma once
// The window shown once the database is ready, until the login and main windows take its place.

#include <QWidget>

namespace app {

class ReadyWindow : public QWidget {
public:
    explicit ReadyWindow(const QString& dataFolder, QWidget* parent = nullptr);
};

} // namespace app
