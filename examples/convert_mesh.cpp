// convert_mesh INPUT OUTPUT: reads a mesh in any format that meshprobe reads and writes it in the
// format of OUTPUT's extension (.aneu, .neu, .msh, .ele, .vtu), with VTU's data arrays compressed.
#include <meshprobe/Exceptions.h>
#include <meshprobe/MeshIO.h>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: convert_mesh INPUT OUTPUT\n";
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  try {
    const meshprobe::Mesh mesh = meshprobe::read(input);
    meshprobe::WriteOptions options;
    options.vtuEncoding = meshprobe::WriteOptions::VtuEncoding::Compressed;
    meshprobe::write(mesh, output, std::nullopt, options);
  } catch (const FileNotFoundException& error) {
    std::cerr << "convert_mesh: " << input << ": " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "convert_mesh: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
