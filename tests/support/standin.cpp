// The one stand-in program the tests start in place of another (Pellam, Orrin, curl,
// zenity, ...).  It is linked or copied under the name it stands in for, and everything it
// does is steered by environment variables.  Each setting X is read from
// STANDIN_<NAME>_X first, NAME being its own file name in upper case with every other
// character made '_' ("curl" reads STANDIN_CURL_EXIT), then from STANDIN_X:
//   RECORD_DIR  writes <dir>/<file name>.txt, published whole: "arg <value>" for each
//               argument, "cwd <folder>", "env <NAME=value>" for each variable (a backslash
//               and a line feed inside a value are written as \\ and \n)
//   PRINT       text printed on standard output (PRINT_ERR: on standard error)
//   ANSWER      a file served as curl would: copied to the file named after "-o", or
//               printed on standard output when there is none; a folder serves the file
//               in it named as the address's last part (nothing, and exit 22, when absent)
//   SLEEP_MS    waits this long before it ends; "hang" waits until it is killed
//   EXIT        its exit code (0 when unset)
//   PREPARE     a script played when "--prepare" is among the arguments, one step a line:
//               "out <text>" and "err <text>" write to standard output or error at once
//               (\r, \n and \\ inside the text are CR, LF and a backslash), "wait <ms>"
//               pauses, "make <path>" creates the file with a last-write time in 2000, and
//               "exit <code>" ends the script with that code
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string g_name;

const char* setting(const char* what) {
    std::string own = "STANDIN_";
    for (char c : g_name)
        own += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : '_';
    own += std::string("_") + what;
    if (const char* value = std::getenv(own.c_str())) return value;
    return std::getenv((std::string("STANDIN_") + what).c_str());
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

void record(int argc, char** argv) {
    const char* dir = setting("RECORD_DIR");
    if (!dir) return;
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += "arg " + escaped(argv[i]) + "\n";
    char cwd[4096];
    text += std::string("cwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    for (char** entry = environ; *entry; ++entry)
        text += "env " + escaped(*entry) + "\n";
    const std::string path = std::string(dir) + "/" + g_name + ".txt";
    const std::string temporary = path + ".part";
    std::ofstream(temporary, std::ios::binary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

// False when a folder of answers holds none for the address.
bool answer(int argc, char** argv) {
    const char* setting_value = setting("ANSWER");
    if (!setting_value) return true;
    std::string source = setting_value;
    struct stat st;
    if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const char* address = argc > 1 ? argv[argc - 1] : "";
        const char* last = std::strrchr(address, '/');
        source += std::string("/") + (last ? last + 1 : address);
        if (stat(source.c_str(), &st) != 0) return false;
    }
    std::ifstream in(source, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            std::ofstream(argv[i + 1], std::ios::binary) << bytes.str();
            return true;
        }
    }
    std::fwrite(bytes.str().data(), 1, bytes.str().size(), stdout);
    return true;
}
// Orrin's prepare mode as the script plays it; its exit code, -1 when it names none.
int play_prepare(int argc, char** argv) {
    const char* script = setting("PREPARE");
    bool prepare = false;
    for (int i = 1; i < argc; ++i)
        prepare = prepare || std::strcmp(argv[i], "--prepare") == 0;
    if (!script || !prepare) return -1;
    std::ifstream in(script, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        const std::string step = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (step == "out" || step == "err") {
            std::string text;
            for (size_t i = 0; i < rest.size(); ++i) {
                const char next = i + 1 < rest.size() ? rest[i + 1] : '\0';
                if (rest[i] == '\\' && (next == 'r' || next == 'n' || next == '\\')) {
                    text += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
                    ++i;
                } else {
                    text += rest[i];
                }
            }
            std::FILE* stream = step == "out" ? stdout : stderr;
            std::fwrite(text.data(), 1, text.size(), stream);
            std::fflush(stream);
        } else if (step == "wait") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
        } else if (step == "make") {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(rest).parent_path(), error);
            std::ofstream(rest, std::ios::binary) << "built";
            const timespec old[2] = {{946684800, 0}, {946684800, 0}};
            utimensat(AT_FDCWD, rest.c_str(), old, 0);
        } else if (step == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    g_name = slash ? slash + 1 : argv[0];
    record(argc, argv);
    const int prepared = play_prepare(argc, argv);
    if (prepared >= 0) return prepared;
    if (const char* text = setting("PRINT")) std::fputs(text, stdout);
    std::fflush(stdout);
    if (const char* text = setting("PRINT_ERR")) std::fputs(text, stderr);
    if (const char* sleep = setting("SLEEP_MS")) {
        if (std::strcmp(sleep, "hang") == 0)
            for (;;)
                pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleep)));
    }
    if (!answer(argc, argv)) return 22;
    const char* code = setting("EXIT");
    return code ? std::atoi(code) : 0;
}
