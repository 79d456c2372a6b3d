screen(96, 64)
background('white')
for frame = 1, 12 do
  clear()
  for i = 1, 3 do
    position(math.sin(frame / 4 + i) * 0.6, -0.6 + i * 0.3)
    rotation(frame * 10 + i * 40) size(14 + i * 2)
    color(i / 3, (frame % 6) / 6, 1 - i / 3)
    addText('line ' .. i)
  end
  wait(1 / 15)
end
