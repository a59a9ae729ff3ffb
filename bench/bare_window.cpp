// The smallest GLFW + Dear ImGui window, drawn like the app's (same window
// size, same backends), as the yardstick for the app's start-up time and
// memory, and, paced at the app's 60 frames a second, for its idle CPU.
// Prints the same report line as `ordyn-probe --report`.
//   bare-window [frames]
#include <time.h>

#include <cstdlib>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "run_report.hpp"

static double mono_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 30;
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(960, 640, "bare", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    ordyn_testing::RunReport report;
    double next = 0;
    for (int i = 0; i < frames && !glfwWindowShouldClose(window); ++i) {
        // The app's pace: one frame every 1/60 s, waiting for events between.
        const double wait = next - mono_seconds();
        if (i > 0 && wait > 0)
            glfwWaitEventsTimeout(wait);
        else
            glfwPollEvents();
        next = mono_seconds() + 1.0 / 60.0;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Begin("Hello");
        ImGui::TextUnformatted("bare window");
        ImGui::End();
        ImGui::Render();
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (i == 0) report.first_frame_shown();
        if (i == 1) report.second_frame_shown();
    }
    report.print();
    std::_Exit(0);
}
