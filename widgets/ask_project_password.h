#pragma once
// Asked before anything programs the equipment while the project's write
// password is set; once answered correctly it is not asked again until the
// next project is loaded or created.
class QWidget;

// 1 = go on, 0 = stop.
int AskProjectPassword(QWidget* parent);
