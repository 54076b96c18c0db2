# Run with FROM and TO set: copies the fonts and their licences from the component bundle's
# Resources folder (which keeps the one list of them) to another bundle's (LV2, CLAP, VST3).
file(GLOB fonts "${FROM}/*.otf" "${FROM}/*.ttf" "${FROM}/*-LICENSE.txt")
if(NOT fonts)
  message(FATAL_ERROR "no fonts in ${FROM}: build the TolvaLiteFonts target first")
endif()
file(MAKE_DIRECTORY "${TO}")
foreach(font ${fonts})
  get_filename_component(name "${font}" NAME)
  file(COPY_FILE "${font}" "${TO}/${name}" ONLY_IF_DIFFERENT)
endforeach()
