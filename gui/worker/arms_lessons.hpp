#pragma once
// Worker arms of the lessons, reached as server tools (arms_lessons.cpp).

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

void run_arm(Worker& worker, cmd::LoadLessons& command);
void run_arm(Worker& worker, cmd::DismissLesson& command);

}  // namespace ordyn_gui::worker
