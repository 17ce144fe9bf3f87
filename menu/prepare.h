// The game's build: Orrin's setup build run in prepare mode on the "prepare" thread, its
// progress lines read from one pipe for standard output and error.
#pragma once

// From the setup screen once the state is running; the progress is already reset.
void menu_start_build();
// One line of the prepare run's output into the progress, under the build lock.
void menu_prepare_parse_line(const char* line);
// Ends a running build (its process with it) and joins the thread.
void menu_prepare_stop();
