# Writes OUT, a C++ source holding each GLSL file of SOURCES (a ;-list) as a string named after
# the file: mesh.vert becomes engine::gl::shaders::meshVert.
file(WRITE "${OUT}.tmp" "// Made by engine/render/gl/shaders/Embed.cmake from the shader files beside it.\n"
                        "#include \"engine/render/gl/GlShaderSources.h\"\n\nnamespace engine::gl::shaders {\n")
foreach(path ${SOURCES})
  get_filename_component(stem "${path}" NAME_WE)
  get_filename_component(ext "${path}" LAST_EXT)
  string(SUBSTRING "${ext}" 1 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${ext}" 2 -1 rest)
  file(READ "${path}" text)
  file(APPEND "${OUT}.tmp" "\nconst char* const ${stem}${first}${rest} = R\"glsl(${text})glsl\";\n")
endforeach()
file(APPEND "${OUT}.tmp" "\n} // namespace engine::gl::shaders\n")
# Only a changed text touches the output, so that an unchanged shader set rebuilds nothing.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
