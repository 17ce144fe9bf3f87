#error this program does not compile
